/*
 * Sorts a libcurl result code into the outcome kinds a report tells apart and attaches a readable
 * detail. Codes not listed here all become kOther, so a new code needs a case of its own to be
 * reported more precisely.
 */
#include "common/net/http_failure.h"

#include <string_view>

namespace Unicommon::http_internal {
namespace {

using zlv::Outcome;

Outcome KindOf(CURLcode code, const std::string& detail) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return Outcome::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      // The stall bound (no byte for StallSeconds) and the deadline share one code.
      return std::string_view(detail).find("too slow") != std::string_view::npos
                 ? Outcome::kStall
                 : Outcome::kTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CONNECT_ERROR:
      return Outcome::kTls;
    case CURLE_TOO_MANY_REDIRECTS:
      return Outcome::kRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return Outcome::kUrl;
    case CURLE_WRITE_ERROR:
      return Outcome::kStoreFailed;
    // These codes mean a connection was opened but the answer broke off or never came.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return Outcome::kCut;
    default:
      return Outcome::kOther;
  }
}

}  // namespace

zlv::RequestOutcome FailureOf(CURLcode code, const std::string& detail) {
  zlv::RequestOutcome outcome;
  outcome.kind = KindOf(code, detail);
  outcome.detail = detail.empty() ? curl_easy_strerror(code) : detail;
  return outcome;
}

}  // namespace Unicommon::http_internal
