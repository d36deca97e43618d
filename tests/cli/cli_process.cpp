/*
 * Starts zelvino-cli as a forked child whose stdout and stderr go to two files in the system temp
 * folder, then collects its exit status and the contents of both files. The constructor forks and
 * execs. Wait or WaitAtMost reaps the child, reads the files and sets pid_ to -1. The destructor
 * kills and reaps a child nobody has waited for, then removes both files. RunCli, RunCliAt and
 * RunCliWithin each build a CliProcess and wait on it in one expression.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "temp_dir.h"

namespace zlv::test {
namespace fs = std::filesystem;

fs::path CliExecutable() { return fs::path(ZLV_BUILD_DIR) / "bin" / "zelvino-cli"; }

namespace {

fs::path CaptureFile(const char* what) {
  // The pid plus a counter shared by every call keeps names apart across processes and within one;
  // the constructor's two calls give, say, zlv-cli-4321-1.out and zlv-cli-4321-2.err.
  static std::atomic<int> counter{0};
  return fs::temp_directory_path() /
         ("zlv-cli-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "." + what);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const fs::path& executable,
                       const std::vector<std::string>& unset)
    : outFile_(CaptureFile("out")), errFile_(CaptureFile("err")) {
  std::vector<std::string> argv = {executable.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    bool kept = true;
    // Drops an entry only when it begins with the name followed by '='; with unset {"HOME"},
    // HOME=/x goes but HOMEDIR=/y stays.
    for (const std::string& name : unset) kept = kept && entry.rfind(name + "=", 0) != 0;
    if (kept) environment.push_back(entry);
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    std::vector<char*> rawEnvironment;
    for (std::string& e : environment) rawEnvironment.push_back(e.data());
    rawEnvironment.push_back(nullptr);
    execve(raw[0], raw.data(), rawEnvironment.data());
    // Reached only if execve returns; Wait then reports exit code 127.
    _exit(127);
  }
}

CliProcess::~CliProcess() {
  // pid_ stays positive only while nothing has reaped the child, so it is killed and reaped here.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  fs::remove(outFile_, ec);
  fs::remove(errFile_, ec);
}

void CliProcess::Signal(int signal) { kill(pid_, signal); }

CliResult CliProcess::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  CliResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outFile_);
  result.err = ReadFile(errFile_);
  return result;
}

CliResult CliProcess::WaitAtMost(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timedOut = false;
  // Looked at without reaping: Wait reaps it and reads what it printed.
  const auto running = [this] {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable for Wait, and si_pid stays 0 while the child has not
    // exited.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  while (!timedOut && running()) {
    timedOut = std::chrono::steady_clock::now() >= deadline;
    if (timedOut) {
      kill(pid_, SIGKILL);
    } else {
      usleep(10'000);
    }
  }
  CliResult result = Wait();
  result.timedOut = timedOut;
  return result;
}

CliResult RunCli(const std::vector<std::string>& args) { return CliProcess(args).Wait(); }

CliResult RunCliAt(const fs::path& executable, const std::vector<std::string>& args,
                   const std::vector<std::string>& unset) {
  return CliProcess(args, executable, unset).Wait();
}

CliResult RunCliWithin(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  return CliProcess(args).WaitAtMost(limit);
}

}  // namespace zlv::test
