#include "common/http.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>
#include <vector>

#include "common/endpoints.h"
#include "common/http_failure.h"
#include "common/http_response_file.h"
#include "common/http_user_agent.h"

namespace Unicommon {
namespace {

using http_internal::DescribeFailure;
using http_internal::ResponseFile;

// A silent server must not hold a run that cannot be cancelled mid-request for ever; a
// server that stops sending is bounded by [Network] StallSeconds.
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kMaxRedirects = 10;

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

// A body that cannot be stored ends the transfer: there is no use in receiving the rest.
size_t WriteBody(char* data, size_t, size_t size, void* file) {
  return static_cast<ResponseFile*>(file)->Append(data, size) ? size : 0;
}

// "https://host[:port]" of a root, dropping any path after it.
std::string SchemeAndAuthority(const std::string& root) {
  constexpr size_t kSchemeLength = 8;  // "https://"
  if (root.size() <= kSchemeLength) return {};
  return root.substr(0, root.find('/', kSchemeLength));
}

// What every request shares: certificates always verified, https only (redirects too),
// bounded waiting, and the body going to the response file.
void SetCommonOptions(CURL* h, const zlv::NetworkSettings& net, ResponseFile& file) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // CaFile takes the place of the bundle file only: the system store stays in reach through
  // libcurl's hashed certificate folder (/etc/ssl/certs), which is left at its default.
  if (!net.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, net.caFile.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(net.stallSeconds));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);
}

std::string Perform(CURL* h, ResponseFile& file) {
  char errorBuffer[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  const CURLcode result = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (result == CURLE_OK && file.Commit()) return {};
  if (result == CURLE_OK || result == CURLE_WRITE_ERROR)
    return DescribeFailure(CURLE_WRITE_ERROR, file.Problem());
  return DescribeFailure(result, errorBuffer);
}

std::string NoHandle() { return DescribeFailure(CURLE_FAILED_INIT, {}); }

}  // namespace

std::string GetHtml(const zlv::NetworkSettings& net, const std::string& url,
                    const std::filesystem::path& fileName) {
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
  ResponseFile file(fileName);
  SetCommonOptions(h.get(), net, file);
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");  // direct, whatever the environment says
  // HTTP/2 would drop the Connection line and rewrite the others.
  curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
  return Perform(h.get(), file);
}

std::string PostForm(const zlv::NetworkSettings& net, const std::string& body,
                     const std::filesystem::path& fileName, const std::string& path,
                     const std::string& referer) {
  const std::string origin = SchemeAndAuthority(net.portalRoot);
  if (origin.empty()) return DescribeFailure(CURLE_URL_MALFORMAT, "PortalRoot");
  EasyHandle h = NewHandle();
  if (!h) return NoHandle();
  HeaderList headers;
  if (!MakeHeaderList(
          {
              "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
              "Accept: application/json, text/javascript, */*; q=0.01",
              "Accept-Language: ja,en-US;q=0.7,en;q=0.3",
              "X-Requested-With: XMLHttpRequest",
              "TE: Trailers",
              "Accept-Encoding: none",
              "Connection: Keep-Alive",
          },
          headers)) {
    return NoHandle();
  }
  const std::string url = origin + path;
  ResponseFile file(fileName);
  SetCommonOptions(h.get(), net, file);
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  // CURLOPT_PROXY stays unset: the environment's proxy settings apply.
  curl_easy_setopt(h.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, std::string(http_internal::kPostUserAgent).c_str());
  curl_easy_setopt(h.get(), CURLOPT_REFERER, referer.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  return Perform(h.get(), file);
}

}  // namespace Unicommon
