// The address-to-postal-code service: the query sent for a shop's address and the postal
// code read from its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zlv {

// The address with 一丁目..九丁目 given full-width digits, made full-width, and cut before
// its first full-width digit (so chome, block and house numbers stay out of the query).
// nullopt, meaning no request, for an address of 10 bytes or less or without any digit.
std::optional<std::string> PostalQueryText(std::string_view address);

// "〒" and the code of the first "<ZipCode" element of the answer's first line (taken as is,
// not converted); empty when the line holds none.
std::string PostalCodeFromAnswer(std::string_view firstLine);

}  // namespace zlv
