/*
 * Writes one tab-separated timing line per request, with steady_clock times formatted as seconds
 * and six decimals. Control bytes in the method and target are escaped so that each stays one
 * field. Lines are built outside the lock, and only writing and flushing happen under it.
 */
#include "sim/request_timing.h"

#include <cinttypes>
#include <stdexcept>

namespace zlv::sim {
namespace {

// The target as sent may hold any byte: a tab or a line break would break the line apart.
std::string OnOneField(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and DEL become %XX in hex, so a tab, 0x09, is written as "%09". All other
    // bytes, including bytes above 0x7F, pass unchanged.
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string MonotonicSeconds(std::chrono::steady_clock::time_point time) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch());
  const std::int64_t count = us.count();
  char text[48];
  // Splits the microseconds into whole seconds and a six-digit fraction, so 12345678901 µs gives
  // "12345.678901".
  std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, count / 1000000, count % 1000000);
  return text;
}

RequestTiming::RequestTiming(const std::filesystem::path& file)
    : file_(std::fopen(file.c_str(), "abe")) {
  if (!file_) throw std::runtime_error("cannot open " + file.string());
}

RequestTiming::~RequestTiming() { std::fclose(file_); }

void RequestTiming::Append(const TimedRequest& request,
                           std::chrono::steady_clock::time_point lastByte) {
  const std::string line =
      std::to_string(request.seq) + "\t" + MonotonicSeconds(request.connected) + "\t" +
      MonotonicSeconds(request.arrived) + "\t" + MonotonicSeconds(lastByte) + "\t" +
      OnOneField(request.method) + "\t" + OnOneField(request.target) + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace zlv::sim
