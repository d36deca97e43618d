// The status line shown while a listing is processed: the status text (address and genre),
// cut to 54 bytes, and the shop counts of the listing.
#pragma once

#include <string>
#include <string_view>

namespace zlv {

// "<status text> 取得中 (index/count)", CP932. A status text longer than 54 bytes keeps its
// first 54 bytes (never half a double-byte character) followed by "...".
std::string StatusLine(std::string_view statusText, int shopIndex, int shopCount);

}  // namespace zlv
