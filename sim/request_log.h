// DIR/requests.log: every request as it arrived, appended and flushed one record at a time.
// Record format (see README):
//   === REQUEST <seq>
//   <request line>
//   <header line>            one per header, in arrival order
//   === FAULT <fault name or none>
//   === BODY <byte count>
//   <body bytes>
//   === END
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "sim/http_types.h"

namespace zlv::sim {

class RequestLog {
 public:
  explicit RequestLog(const std::filesystem::path& file);  // throws std::runtime_error
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void Append(long seq, const HttpRequest& req, std::string_view fault);

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

}  // namespace zlv::sim
