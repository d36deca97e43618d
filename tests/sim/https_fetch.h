// One HTTPS request with libcurl, trusting a given CA file; the body as received.
#pragma once

#include <curl/curl.h>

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

}  // namespace zlv::test
