// Why a request got no response, as an outcome of a known kind: the library's result code
// sorted into the kinds a user (and a report) tells apart, the library's own text as detail.
#pragma once

#include <curl/curl.h>

#include <string>

#include "common/net/request_outcome.h"

namespace Unicommon::http_internal {

// detail: the library's error buffer, or the system's text; when empty the library's generic
// text for code is used.
zlv::RequestOutcome FailureOf(CURLcode code, const std::string& detail);

}  // namespace Unicommon::http_internal
