/*
 * Shows a run's progress on a stream in one of two modes: live, one bar line redrawn in place with
 * a carriage return and erase-line escape at most every 100 ms unless forced, or plain, one
 * printed line per unit. Every public method takes the mutex; Draw, EndUnitLine and TimeLeft
 * expect it held. SetEstimate must come before SetTotal for the estimate to appear in the plan
 * line; Step, Status and Wait then feed the display, Message prints a line above the bar, and
 * Finish closes the last line.
 */
#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "common/utf8_code_points.h"

namespace zlv::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::size_t TerminalColumns(std::FILE* out) {
  winsize size{};
  // When out is not a terminal the ioctl fails, and a reported width of zero is also ignored; both
  // fall back to 80 columns.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// A rough width: code points below U+1100 and half-width katakana take one column, everything
// else, CJK included, takes two.
int Columns(char32_t cp) {
  if (cp < 0x1100) return 1;
  if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;  // half-width katakana
  return 2;
}

}  // namespace

// Cuts only at character boundaries, so no multi-byte character is split. Example: "東京abc" at 5
// columns keeps "東京a" (2+2+1), stopping before "b".
std::string FitWidth(const std::string& utf8, std::size_t columns) {
  std::size_t width = 0, i = 0, len = 0;
  for (; i < utf8.size(); i += len) {
    const int w = Columns(Utf8CodePointAt(utf8, i, len));
    if (width + w > columns) break;
    width += w;
  }
  return utf8.substr(0, i);
}

ProgressDisplay::ProgressDisplay(std::FILE* out, bool live, long long minPairMs, Unit unit)
    : out_(out), live_(live), minPairMs_(minPairMs), unit_(unit), start_(Clock::now()) {}

void ProgressDisplay::SetTotal(int pairs) {
  std::lock_guard<std::mutex> lock(mutex_);
  total_ = pairs;
  steps_ = 0;
  status_.clear();
  unitOpen_ = false;
  // The clocks restart here so TimeLeft measures from the plan, not from construction.
  start_ = lastStep_ = Clock::now();
  // The plan first, on its own line, also above a live bar.
  const char* plan = unit_ == Unit::kCity ? "市区町村 %d 件の郵便番号を順に取得します%s\n"
                                          : "郵便番号とジャンルの組 %d 件を順に取得します%s\n";
  std::fprintf(out_, plan, pairs, estimate_.empty() ? "" : (": " + estimate_).c_str());
}

void ProgressDisplay::SetEstimate(const std::string& utf8Text) {
  std::lock_guard<std::mutex> lock(mutex_);
  estimate_ = utf8Text;
}

void ProgressDisplay::Step() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A step marks the start of a unit, so steps_ counts units begun, the current one included. In
  // plain mode the previous unit's line is printed now, with the last status it got, before the
  // count moves on.
  if (!live_) EndUnitLine();
  ++steps_;
  lastStep_ = Clock::now();
  if (live_) {
    Draw(false);
  } else {
    status_.clear();
    unitOpen_ = true;
  }
}

void ProgressDisplay::Status(const std::string& utf8Line) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = utf8Line;
  if (live_) Draw(false);
}

void ProgressDisplay::Wait(const std::string& utf8Line) {
  std::lock_guard<std::mutex> lock(mutex_);
  wait_ = utf8Line;
  if (live_) {
    Draw(true);
  } else if (!wait_.empty()) {
    // Plain mode prints each non-empty wait line at once with the current count; an empty one
    // clears the wait without output.
    std::fprintf(out_, "[%d/%d] %s\n", steps_, total_, wait_.c_str());
    std::fflush(out_);
  }
}

void ProgressDisplay::EndUnitLine() {
  if (!unitOpen_) return;
  unitOpen_ = false;
  std::fprintf(out_, "[%d/%d]%s%s\n", steps_, total_, status_.empty() ? "" : " ", status_.c_str());
  std::fflush(out_);
}

void ProgressDisplay::Message(const std::string& utf8Text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The bar line is erased, the message printed on it, and the bar drawn again underneath, forced
  // so the throttle cannot hide it.
  if (live_ && drawn_) std::fputs("\r\033[K", out_);
  std::fprintf(out_, "%s\n", utf8Text.c_str());
  if (live_ && drawn_) Draw(true);
  std::fflush(out_);
}

void ProgressDisplay::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A forced draw shows the final count despite the throttle, and the newline leaves later output
  // below the bar.
  if (live_ && drawn_) {
    Draw(true);
    std::fputs("\n", out_);
  }
  if (!live_) EndUnitLine();
  std::fflush(out_);
}

// The pauses are fixed, so the time a pair takes is steady: the pairs done so far give it,
// and it is never less than the pair's own pause.
std::string ProgressDisplay::TimeLeft() const {
  // Example: minPairMs 3000, steps_ 5 (4 done) 20 s after the start gives 5000 ms a pair; with
  // total 10 and 1200 ms spent in the current pair, 5000×6 − 1200 = 28800 ms rounds up to 29 s,
  // shown "0:29".
  const int done = std::max(steps_ - 1, 0);
  long long perPairMs = minPairMs_;
  if (done > 0) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(lastStep_ - start_);
    perPairMs = std::max(perPairMs, static_cast<long long>(spent.count()) / done);
  }
  const auto inPair =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastStep_);
  // Time already spent in the current pair is subtracted only once a pair has begun.
  long long leftMs = perPairMs * (total_ - done) - (steps_ > 0 ? inPair.count() : 0);
  leftMs = std::max(leftMs, 0LL);
  const long long seconds = (leftMs + 999) / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

void ProgressDisplay::Draw(bool force) {
  const Clock::time_point now = Clock::now();
  if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  drawn_ = true;
  constexpr int kBarWidth = 20;
  // Example: total 40 and steps 10 fill 20×10/40 = 5 of the 20 cells.
  const int filled = total_ > 0 ? kBarWidth * steps_ / total_ : 0;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " +
                     std::to_string(steps_) + "/" + std::to_string(total_) +
                     (wait_.empty() ? " 残り約" + TimeLeft() + "  " + status_ : " " + wait_);
  const std::size_t columns = TerminalColumns(out_);
  // One column is left spare so the line never fills the last column, where the terminal could
  // wrap and the carriage return would then redraw the wrong line.
  line = FitWidth(line, columns > 1 ? columns - 1 : columns);
  std::fprintf(out_, "\r\033[K%s", line.c_str());
  std::fflush(out_);
}

}  // namespace zlv::cli
