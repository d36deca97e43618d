/*
 * Forwards each request to the Unicommon functions with this fetcher's settings, its kept
 * certificates and its cancel, so every request of a run shares one TrustedCertificates.
 */
#include "common/net/fetch.h"

#include "common/net/http.h"

namespace zlv {

RequestOutcome HttpFetcher::GetHtml(const std::string& url, const std::filesystem::path& file) {
  return Unicommon::GetHtml(net_, trust_, url, file, cancel_);
}

RequestOutcome HttpFetcher::PostForm(const std::string& body, const std::filesystem::path& file,
                                     const std::string& path, const std::string& referer) {
  return Unicommon::PostForm(net_, trust_, body, file, path, referer, cancel_);
}

}  // namespace zlv
