/*
 * Passes each page GET and form POST on to the request functions in common/http.h with this
 * fetcher's network settings; callers learn of a failure only because no response file appears.
 */
#include "common/fetch.h"

#include "common/http.h"

namespace zlv {

void HttpFetcher::GetHtml(const std::string& url, const std::filesystem::path& file) {
  Unicommon::GetHtml(net_, url, file);
}

void HttpFetcher::PostForm(const std::string& body, const std::filesystem::path& file,
                           const std::string& path, const std::string& referer) {
  Unicommon::PostForm(net_, body, file, path, referer);
}

}  // namespace zlv
