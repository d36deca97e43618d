/*
 * Turns a libcurl result code into a message for the user. Kind sorts related codes under one
 * Japanese sentence. DescribeFailure then adds the caller's detail, or libcurl's generic text for
 * the code, inside full-width parentheses.
 */
#include "common/http_failure.h"

namespace Unicommon::http_internal {
namespace {

// Several codes share one sentence, such as both name-resolution failures or the five certificate
// codes. Any code not listed gets the general sentence.
const char* Kind(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "接続先のホスト名が見つかりませんでした";
    case CURLE_COULDNT_CONNECT:
      return "接続先に接続できませんでした";
    case CURLE_OPERATION_TIMEDOUT:
      return "接続先の応答が時間内に届きませんでした";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "接続先の証明書を確認できませんでした";
    case CURLE_SSL_CONNECT_ERROR:
      return "暗号化通信を始められませんでした";
    case CURLE_TOO_MANY_REDIRECTS:
      return "転送（リダイレクト）が多すぎます";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "https 以外の接続先へは接続しません";
    case CURLE_WRITE_ERROR:
      return "応答を一時ファイルに書き込めませんでした";
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "通信が途中で切れました";
    case CURLE_URL_MALFORMAT:
      return "接続先の URL が正しくありません";
    default:
      return "通信に失敗しました";
  }
}

}  // namespace

std::string DescribeFailure(CURLcode code, const std::string& detail) {
  // An empty detail falls back to curl_easy_strerror. For example, CURLE_WRITE_ERROR with a file's
  // problem text gives the write sentence followed by that text in parentheses.
  return std::string(Kind(code)) + "（" + (detail.empty() ? curl_easy_strerror(code) : detail) +
         "）";
}

}  // namespace Unicommon::http_internal
