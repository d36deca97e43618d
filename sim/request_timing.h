// The --timing file: when each request came and when its answer's last byte went out, read on
// the monotonic clock (CLOCK_MONOTONIC, the clock of std::chrono::steady_clock on Linux), so that
// the gaps between an answer and the next request can be measured. One line per request,
// appended and flushed as its answer ends, tab separated (see README):
//   <seq> <connected> <arrived> <last byte> <method> <target>
// seq is the request's number in requests.log; the times are seconds with six decimals.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace zlv::sim {

// What the timing line of one request says, apart from its answer's end.
struct TimedRequest {
  long seq = 0;
  std::chrono::steady_clock::time_point connected;  // its connection was accepted
  std::chrono::steady_clock::time_point arrived;    // it had been read whole
  std::string method;
  std::string target;
};

class RequestTiming {
 public:
  explicit RequestTiming(const std::filesystem::path& file);  // throws std::runtime_error
  ~RequestTiming();
  RequestTiming(const RequestTiming&) = delete;
  RequestTiming& operator=(const RequestTiming&) = delete;

  void Append(const TimedRequest& request, std::chrono::steady_clock::time_point lastByte);

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

// A time of the monotonic clock as the file writes it: "12345.678901".
std::string MonotonicSeconds(std::chrono::steady_clock::time_point time);

}  // namespace zlv::sim
