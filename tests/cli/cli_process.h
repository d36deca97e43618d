// zelvino-cli as a child process: its exit code and what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zlv::test {

struct CliResult {
  int exitCode = -1;      // -1 when it did not exit normally
  std::string out;        // stdout
  std::string err;        // stderr
  bool timedOut = false;  // killed by WaitAtMost's watchdog
};

std::filesystem::path CliExecutable();

// Runs zelvino-cli with the arguments and waits for it.
CliResult RunCli(const std::vector<std::string>& args);
// The same, killed after limit.
CliResult RunCliWithin(const std::vector<std::string>& args, std::chrono::milliseconds limit);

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
  // Waits at most limit, then kills it (timedOut set): a program that hangs fails its test
  // instead of holding the suite.
  CliResult WaitAtMost(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
};

}  // namespace zlv::test
