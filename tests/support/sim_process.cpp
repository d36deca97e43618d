/*
 * Runs the zlv-sim program as a child process and reads the files it writes. The constructor forks
 * and execs it, takes the root URL from the first line of its stdout, and keeps its stderr in a
 * file for the error message. Stop, which the destructor also calls, ends it with SIGTERM.
 * PointAtSim writes the network settings that aim a program folder at it, and the two readers
 * parse the request log and the --timing file, keeping only complete records.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/settings.h"

namespace zlv::test {
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

fs::path SimExecutable() { return fs::path(ZLV_BUILD_DIR) / "bin" / "zlv-sim"; }
fs::path BuiltReferenceDb() {
  return fs::path(ZLV_BUILD_DIR) / "share" / "zelvino" / "zlv_data.db";
}

SimProcess::SimProcess(const SimOptions& options) : dir_(options.dir) {
  fs::create_directories(dir_);
  std::vector<std::string> args = {SimExecutable().string(),
                                   "--dir",
                                   dir_.string(),
                                   "--port",
                                   "0",
                                   "--db",
                                   (options.db.empty() ? BuiltReferenceDb() : options.db).string()};
  if (!options.seed.empty()) args.insert(args.end(), {"--seed", options.seed});
  if (!options.faults.empty()) args.insert(args.end(), {"--faults", options.faults});
  if (!options.timing.empty()) args.insert(args.end(), {"--timing", options.timing.string()});

  int out[2];
  // Both pipe ends close at execv, but the copy dup2 puts on STDOUT_FILENO does not carry
  // O_CLOEXEC and survives.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fs::path errFile = dir_ / "sim-stderr.txt";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A test that dies leaves no simulator behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // If execv fails the child ends with 127, and the parent reads an empty line and throws.
    _exit(127);
  }
  // Without closing this write end, the parent's read would see no end of file when the child
  // dies, only the poll timeout.
  close(out[1]);
  // The first line is the root URL, printed once the server accepts connections. The wait is
  // a guard against a simulator that hangs, not a timing check.
  std::string line;
  char c;
  pollfd pfd{out[0], POLLIN, 0};
  while (poll(&pfd, 1, 60000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // Stop is called here because a constructor that throws never reaches the destructor.
  if (line.rfind("https://127.0.0.1:", 0) != 0) {
    Stop();
    throw std::runtime_error("zlv-sim did not start: " + line + Slurp(errFile));
  }
  root_ = line;
}

SimProcess::~SimProcess() { Stop(); }

int SimProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Cleared so that the destructor, after an explicit Stop, does nothing.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PointAtSim(const fs::path& programFolder, const SimProcess& sim, bool postalLookup) {
  const fs::path ini = SettingsPath(programFolder);
  fs::create_directories(ini.parent_path());
  if (!WriteIniValues(ini, "Network",
                      {{"PortalRoot", sim.root()},
                       {"PostalLookupRoot", postalLookup ? sim.root() : ""},
                       {"PostalSiteRoot", sim.root()},
                       {"CaFile", sim.caFile().string()},
                       {"PauseScale", "0"}})) {
    throw std::runtime_error("cannot write " + ini.string());
  }
}

std::vector<LoggedRequest> ReadRequestLog(const fs::path& logFile) {
  std::string text = Slurp(logFile);
  std::vector<LoggedRequest> records;
  std::size_t pos = 0;
  // Past the end, nextLine returns an empty string and leaves pos at size + 1. A last line with no
  // line end does the same, and the loops below take that as a record still being written.
  auto nextLine = [&]() {
    if (pos >= text.size()) {
      pos = text.size() + 1;
      return std::string();
    }
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
  };
  while (pos < text.size()) {
    std::string head = nextLine();
    if (head.rfind("=== REQUEST ", 0) != 0) break;
    LoggedRequest r;
    // "=== REQUEST " is 12 characters, so "=== REQUEST 7" gives seq 7. The 10 and 9 below are the
    // lengths of "=== FAULT " and "=== BODY ".
    r.seq = std::stol(head.substr(12));
    std::string requestLine = nextLine();
    // The line is split at its first and last space: "GET /a?b=1 HTTP/1.1" gives GET, /a?b=1 and
    // HTTP/1.1.
    std::size_t s1 = requestLine.find(' '), s2 = requestLine.rfind(' ');
    r.method = requestLine.substr(0, s1);
    r.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    r.version = requestLine.substr(s2 + 1);
    std::string line = nextLine();
    for (; line.rfind("=== FAULT ", 0) != 0; line = nextLine()) {
      if (pos > text.size()) return records;  // a record still being written
      r.headerLines.push_back(line);
    }
    r.fault = line.substr(10);
    std::string bodyLine = nextLine();
    if (bodyLine.rfind("=== BODY ", 0) != 0) return records;
    // The body is taken by its stated length, so it may hold line ends of its own.
    std::size_t length = std::stoul(bodyLine.substr(9));
    if (pos + length > text.size()) return records;
    r.body = text.substr(pos, length);
    pos += length + 1;  // the body and its line end
    if (nextLine() != "=== END") return records;
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<TimedRequest> ReadTimingFile(const fs::path& timingFile) {
  std::vector<TimedRequest> lines;
  std::string whole = Slurp(timingFile);
  // Text after the last line end is a line still being written and is dropped; with no line end at
  // all, everything is dropped.
  whole.erase(whole.rfind('\n') == std::string::npos ? 0 : whole.rfind('\n') + 1);  // being written
  std::istringstream text(whole);
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    TimedRequest r;
    std::string seq, connected, arrived, lastByte;
    // A line needs six tab-separated fields, the last taking the rest of the line. The fields 3,
    // 1.5, 1.6, 1.8, GET and /x give seq 3 and times 1.5, 1.6 and 1.8.
    if (!std::getline(fields, seq, '\t') || !std::getline(fields, connected, '\t') ||
        !std::getline(fields, arrived, '\t') || !std::getline(fields, lastByte, '\t') ||
        !std::getline(fields, r.method, '\t') || !std::getline(fields, r.target)) {
      throw std::runtime_error("not a timing line: " + line);
    }
    r.seq = std::stol(seq);
    r.connected = std::stod(connected);
    r.arrived = std::stod(arrived);
    r.lastByte = std::stod(lastByte);
    lines.push_back(std::move(r));
  }
  return lines;
}

}  // namespace zlv::test
