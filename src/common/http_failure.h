// Why a request got no response, in words a user can act on: a Japanese sentence for the kind
// of failure, the HTTP library's (or the system's) own text after it in parentheses.
#pragma once

#include <curl/curl.h>

#include <string>

namespace Unicommon::http_internal {

// detail: the library's error buffer, or the system's text for a failed write; when empty the
// library's generic text for code is used.
std::string DescribeFailure(CURLcode code, const std::string& detail);

}  // namespace Unicommon::http_internal
