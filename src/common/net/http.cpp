#include "common/net/http.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "common/endpoints.h"
#include "common/net/http_failure.h"
#include "common/net/http_transfer.h"
#include "common/net/http_user_agent.h"
#include "common/net/url.h"

namespace Unicommon {
namespace {

using http_internal::FailureOf;
using http_internal::RequestPlan;
using http_internal::RunRequest;

// A silent server is bounded by [Network] StallSeconds (no byte for that long) and
// RequestSeconds (the whole request); connecting has its own bound.
constexpr long kConnectTimeoutSeconds = 60;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

EasyHandle NewHandle() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return EasyHandle(initialised ? curl_easy_init() : nullptr);
}

bool MakeHeaderList(const std::vector<std::string>& lines, HeaderList& list) {
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    list.release();
    list.reset(next);
  }
  return true;
}

// What every request shares: certificates always verified, https only, bounded waiting, and
// a connection and TLS session of its own (none kept, none taken up again, not even by the
// hops of one request). Redirects are followed by the transfer itself, within the request's
// own origin.
// Returns why the request cannot be made (the CaFile refused), else empty.
std::string SetCommonOptions(CURL* h, const zlv::NetworkSettings& net, TrustedCertificates& trust) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (std::string refusal = trust.Apply(h); !refusal.empty()) return refusal;
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(net.stallSeconds));
  return {};
}

zlv::RequestOutcome NoHandle() { return FailureOf(CURLE_FAILED_INIT, {}); }

}  // namespace

zlv::RequestOutcome GetHtml(const zlv::NetworkSettings& net, TrustedCertificates& trust,
                            const std::string& url, const std::filesystem::path& fileName,
                            zlv::RequestCancel* cancel) {
  const std::string userAgent(http_internal::NextGetUserAgent());
  EasyHandle h = NewHandle();
  if (!h) return NoHandle();
  std::vector<std::string> lines = {
      "Accept: text/html, application/xhtml+xml, image/jxr, */*",
      "Accept-Language: ja-JP",
      "Accept-Encoding: none",
      "Connection: Keep-Alive",
      "Content-Encoding: none",
  };
  // Without a configured portal there is no page to name as the referer.
  if (!net.portalRoot.empty()) {
    lines.push_back("Referer: " + zlv::endpoints::PortalReferer(net.portalRoot));
  }
  HeaderList headers;
  if (!MakeHeaderList(lines, headers)) return NoHandle();
  if (std::string refusal = SetCommonOptions(h.get(), net, trust); !refusal.empty())
    return FailureOf(CURLE_SSL_CACERT_BADFILE, refusal);
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");  // direct, whatever the environment says
  // HTTP/2 would drop the Connection line and rewrite the others.
  curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, userAgent.c_str());
  return RunRequest(h.get(), RequestPlan{url, nullptr, headers.get(), headers.get()}, net, fileName,
                    cancel);
}

zlv::RequestOutcome PostForm(const zlv::NetworkSettings& net, TrustedCertificates& trust,
                             const std::string& body, const std::filesystem::path& fileName,
                             const std::string& path, const std::string& referer,
                             zlv::RequestCancel* cancel) {
  // The form goes to the portal's own host and port, whatever path its root has.
  const std::optional<zlv::Url> root = zlv::Url::Parse(net.portalRoot);
  const std::string url = root ? root->WithPath(path) : std::string();
  if (url.empty()) return FailureOf(CURLE_URL_MALFORMAT, "PortalRoot");
  EasyHandle h = NewHandle();
  if (!h) return NoHandle();
  const std::string contentType = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
  const std::vector<std::string> otherLines = {
      "Accept: application/json, text/javascript, */*; q=0.01",
      "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
      "X-Requested-With: XMLHttpRequest",
      "TE: Trailers",
      "Accept-Encoding: none",
      "Connection: Keep-Alive",
  };
  std::vector<std::string> lines = {contentType};
  lines.insert(lines.end(), otherLines.begin(), otherLines.end());
  HeaderList headers, headersWithoutBody;
  if (!MakeHeaderList(lines, headers) || !MakeHeaderList(otherLines, headersWithoutBody))
    return NoHandle();
  if (std::string refusal = SetCommonOptions(h.get(), net, trust); !refusal.empty())
    return FailureOf(CURLE_SSL_CACERT_BADFILE, refusal);
  // CURLOPT_PROXY stays unset: the environment's proxy settings apply.
  curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, std::string(http_internal::kPostUserAgent).c_str());
  curl_easy_setopt(h.get(), CURLOPT_REFERER, referer.c_str());
  return RunRequest(h.get(), RequestPlan{url, &body, headers.get(), headersWithoutBody.get()}, net,
                    fileName, cancel);
}

zlv::RequestOutcome GetHtml(const zlv::NetworkSettings& net, const std::string& url,
                            const std::filesystem::path& fileName, zlv::RequestCancel* cancel) {
  TrustedCertificates trust(net.caFile);
  return GetHtml(net, trust, url, fileName, cancel);
}

zlv::RequestOutcome PostForm(const zlv::NetworkSettings& net, const std::string& body,
                             const std::filesystem::path& fileName, const std::string& path,
                             const std::string& referer, zlv::RequestCancel* cancel) {
  TrustedCertificates trust(net.caFile);
  return PostForm(net, trust, body, fileName, path, referer, cancel);
}

}  // namespace Unicommon
