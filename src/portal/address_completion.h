// Addresses on detail pages sometimes start with the city instead of the prefecture. This
// finds the city part to look the prefecture up by (the database side is in StoreRunHost).
#pragma once

#include <string>
#include <string_view>

namespace zlv {

// The address up to and including its first 市 (else 区, 郡, 町, 村); empty when the address
// is shorter than 8 bytes, already starts with a prefecture, or has none of these.
std::string CityPartOf(std::string_view address);

}  // namespace zlv
