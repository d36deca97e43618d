// zlv-sim as a child process of a test: started on a free loopback port in a folder of its
// own, stopped with SIGTERM. Tests that use it must depend on the zlv-sim target (and on
// zlv_database when they use the built reference database).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zlv::test {

struct SimOptions {
  std::filesystem::path dir;       // working folder (ca.pem, requests.log); required
  std::filesystem::path db;        // empty: BuiltReferenceDb()
  std::string seed;                // empty: the simulator's default
  std::string faults;              // --faults RULES, empty for none
  std::filesystem::path timing{};  // --timing FILE, empty for none
};

class SimProcess {
 public:
  // Starts the simulator and waits for its root URL; throws std::runtime_error when it does
  // not come up (the message carries what it printed).
  explicit SimProcess(const SimOptions& options);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& root() const { return root_; }  // https://127.0.0.1:PORT
  std::filesystem::path caFile() const { return dir_ / "ca.pem"; }
  std::filesystem::path logFile() const { return dir_ / "requests.log"; }
  pid_t pid() const { return pid_; }

  // SIGTERM and wait; returns the exit status (or -1 when it did not exit normally).
  int Stop();

 private:
  std::filesystem::path dir_;
  std::string root_;
  pid_t pid_ = -1;
};

std::filesystem::path SimExecutable();  // <build>/bin/zlv-sim
// <build>/share/zelvino/zlv_data.db as built, which no run writes into (bin/db/ is the build
// tree's own program folder).
std::filesystem::path BuiltReferenceDb();

// Writes db/zlv.ini [Network] under programFolder so that all three services point at the
// simulator, trusting its CA, with PauseScale=0. Other keys and sections of an existing file
// stay. Throws std::runtime_error when the file cannot be written.
void PointAtSim(const std::filesystem::path& programFolder, const SimProcess& sim,
                bool postalLookup = true);

// One record of the simulator's request log.
struct LoggedRequest {
  long seq = 0;
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::string> headerLines;  // in arrival order
  std::string fault;                     // "none" or the fault applied
  std::string body;
};
std::vector<LoggedRequest> ReadRequestLog(const std::filesystem::path& logFile);

// One line of the simulator's --timing file: monotonic seconds, as std::chrono::steady_clock
// counts them since its epoch.
struct TimedRequest {
  long seq = 0;
  double connected = 0;  // its connection was accepted
  double arrived = 0;    // it had been read whole
  double lastByte = 0;   // its answer's last byte went out
  std::string method;
  std::string target;
};
// The whole lines of the file (none when it does not exist); throws std::runtime_error on a
// line of another shape.
std::vector<TimedRequest> ReadTimingFile(const std::filesystem::path& timingFile);

}  // namespace zlv::test
