// Progress of a run on stderr: on a terminal one live line (bar, pairs done, time left, the
// status line); otherwise plain lines, one per status. Texts arrive as UTF-8.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace zlv::cli {

class ProgressDisplay {
 public:
  // minPairMs: the least time one (postal code, genre) pair takes (its fixed pause).
  ProgressDisplay(std::FILE* out, bool live, long long minPairMs);

  // Before SetTotal: the pauses' estimate, told with the total.
  void SetEstimate(const std::string& utf8Text);
  void SetTotal(int pairs);
  void Step();
  void Status(const std::string& utf8Line);
  // A message of its own line (the live line is cleared first and redrawn after).
  void Message(const std::string& utf8Text);
  // Ends the live line.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(bool force);
  std::string TimeLeft() const;

  std::mutex mutex_;
  std::FILE* out_;
  bool live_;
  long long minPairMs_;
  int total_ = 0;
  int steps_ = 0;
  std::string status_;
  std::string estimate_;
  Clock::time_point start_;
  Clock::time_point lastStep_;
  Clock::time_point lastDraw_;
  bool drawn_ = false;
};

// The longest head of the text that fits in the given columns (East Asian wide characters
// count two).
std::string FitWidth(const std::string& utf8, std::size_t columns);

}  // namespace zlv::cli
