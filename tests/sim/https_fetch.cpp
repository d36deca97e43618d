#include "https_fetch.h"

#include <algorithm>

namespace zlv::test {
namespace {

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct WatchState {
  const WatchLimits& limits;
  Watched& result;
};

size_t WatchBody(char* data, size_t size, size_t count, void* state) {
  auto& [limits, result] = *static_cast<WatchState*>(state);
  const std::size_t n = size * count;
  if (result.body.size() < limits.keepBytes)
    result.body.append(data, std::min(n, limits.keepBytes - result.body.size()));
  result.bodyBytes += n;
  return result.bodyBytes > limits.stopAfter ? 0 : n;
}

size_t WatchHead(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) static_cast<std::vector<std::string>*>(out)->push_back(line);
  return size * count;
}

}  // namespace

Fetched Fetch(const std::string& url, const std::string& caFile, const std::string* postBody,
              const std::vector<std::string>& headers, long lowSpeedSeconds) {
  Fetched result;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  if (postBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
  }
  if (lowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds);
  }
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return result;
}

Watched Watch(const std::string& url, const std::string& caFile, const WatchLimits& limits) {
  Watched result;
  WatchState state{limits, result};
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WatchHead);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headLines);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WatchBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  if (limits.timeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.timeoutMs);
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace zlv::test
