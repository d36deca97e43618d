// Progress of a run on stderr: on a terminal one live line (bar, units done, time left, the
// status line); otherwise plain lines, one per unit (its last status, once the unit has ended),
// so that the log of a scripted run reads as a list of what was walked. Texts arrive as UTF-8.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace zlv::cli {

class ProgressDisplay {
 public:
  // What one step of the walk is, for the plan's line.
  enum class Unit { kPair, kCity };

  // minPairMs: the least time one unit takes (its fixed pause).
  ProgressDisplay(std::FILE* out, bool live, long long minPairMs, Unit unit = Unit::kPair);

  // Before SetTotal: the pauses' estimate, told with the total.
  void SetEstimate(const std::string& utf8Text);
  void SetTotal(int pairs);
  void Step();
  void Status(const std::string& utf8Line);
  // The run waits before sending a request again: the live line shows why instead of the status
  // and no time left; without a terminal the line is printed at once. Empty: the wait is over.
  void Wait(const std::string& utf8Line);
  // A message of its own line (the live line is cleared first and redrawn after).
  void Message(const std::string& utf8Text);
  // Ends the live line.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(bool force);
  std::string TimeLeft() const;
  // Without a terminal: the line of the unit just ended, once.
  void EndUnitLine();

  std::mutex mutex_;
  std::FILE* out_;
  bool live_;
  long long minPairMs_;
  Unit unit_;
  int total_ = 0;
  int steps_ = 0;
  std::string status_;
  std::string wait_;  // while the run waits: why, and for how long
  std::string estimate_;
  Clock::time_point start_;
  Clock::time_point lastStep_;
  Clock::time_point lastDraw_;
  bool drawn_ = false;
  bool unitOpen_ = false;  // without a terminal: a unit has begun and its line is not out yet
};

// The longest head of the text that fits in the given columns (East Asian wide characters
// count two).
std::string FitWidth(const std::string& utf8, std::size_t columns);

}  // namespace zlv::cli
