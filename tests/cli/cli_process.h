// zelvino-cli as a child process: its exit code and what it printed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zlv::test {

struct CliResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;    // stdout
  std::string err;    // stderr
};

std::filesystem::path CliExecutable();

// Runs zelvino-cli with the arguments and waits for it.
CliResult RunCli(const std::vector<std::string>& args);

// Runs the zelvino-cli at executable (a copy placed elsewhere) with the arguments, the
// environment variables named in unset taken away.
CliResult RunCliAt(const std::filesystem::path& executable, const std::vector<std::string>& args,
                   const std::vector<std::string>& unset);

// A zelvino-cli started in the background, for signalling it mid-run.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& args,
                      const std::filesystem::path& executable = CliExecutable(),
                      const std::vector<std::string>& unset = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal);
  CliResult Wait();

 private:
  pid_t pid_ = -1;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
};

}  // namespace zlv::test
