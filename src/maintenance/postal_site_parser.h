// Reading the national postal-code search site's pages (lines as fetched, UTF-8).
#pragma once

#include <string>
#include <vector>

namespace zlv {

// The query of the search page's "next" link (CP932): from the first line whose trimmed text
// begins with "<p " and which holds mkr-next, the text after its first "?" up to the next
// double quote, trimmed. Empty when there is no such line or it lacks "?" or the quote.
std::string ParseNextQuery(const std::vector<std::string>& page);

// The postal codes of a list page, one per line whose trimmed text begins with "<di" and
// which holds class="zip": tags, "〒" and "-" removed (CP932 digits, e.g. 0600000).
std::vector<std::string> ParsePostalCodes(const std::vector<std::string>& page);

}  // namespace zlv
