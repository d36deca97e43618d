// One request from the first byte sent to the response file: the wait (which the user's cancel
// wakes), the deadline over all of it, the caps on the body and on the header lines, and
// redirects, which are followed only within the origin (scheme, host and port) of the request's
// own URL.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <string>

#include "common/net/request_cancel.h"
#include "common/net/request_outcome.h"
#include "common/settings.h"

namespace Unicommon::http_internal {

struct RequestPlan {
  std::string url;
  const std::string* postBody = nullptr;     // a POST of this body; a GET when null
  curl_slist* headers = nullptr;             // the request's header lines
  curl_slist* headersWithoutBody = nullptr;  // the same for a POST turned GET by a redirect
};

// h carries the options every hop shares. Ok, with the final answer's status (any status:
// the caller judges it), once that answer's body is in fileName; else why not.
zlv::RequestOutcome RunRequest(CURL* h, const RequestPlan& plan, const zlv::NetworkSettings& net,
                               const std::filesystem::path& fileName, zlv::RequestCancel* cancel);

}  // namespace Unicommon::http_internal
