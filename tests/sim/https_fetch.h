// One HTTPS request with libcurl, trusting a given CA file; the body as received.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zlv::test {

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

Fetched Fetch(const std::string& url, const std::string& caFile,
              const std::string* postBody = nullptr, const std::vector<std::string>& headers = {},
              long lowSpeedSeconds = 0);

// A GET watched as it arrives, for answers too big, too long or too slow to take whole: the
// head lines as received, the body's first keepBytes and its whole count. Redirects are not
// followed.
struct WatchLimits {
  std::size_t keepBytes = std::numeric_limits<std::size_t>::max();
  std::uint64_t stopAfter = std::numeric_limits<std::uint64_t>::max();  // then the client closes
  long timeoutMs = 0;                                                   // 0: none
};

struct Watched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::vector<std::string> headLines;  // without their CR LF, the status line first
  std::string body;
  std::uint64_t bodyBytes = 0;
};

Watched Watch(const std::string& url, const std::string& caFile, const WatchLimits& limits = {});

// A GET written and read over TLS by hand, for answers whose framing itself is checked (chunks,
// trailers), which libcurl would take apart or refuse: the bytes as received, from the status
// line on, until the server closes or at least readBytes have come, then the client closes.
// root: "https://127.0.0.1:PORT". Throws std::runtime_error when no TLS session comes up.
std::string RawGet(const std::string& root, const std::string& caFile, const std::string& target,
                   std::size_t readBytes);

}  // namespace zlv::test
