// Code points of UTF-8 text read leniently, for measuring and comparing what a user typed or
// sees: a stray or cut-off byte counts as one character of its own rather than an error.
#pragma once

#include <cstddef>
#include <string_view>

namespace zlv {

// The code point of the UTF-8 sequence at text[i], and its length in bytes (1 for a stray byte
// or a sequence cut off by the end of the text).
inline char32_t Utf8CodePointAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (i + length > text.size()) length = 1;
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (text[i + k] & 0x3F);
  return cp;
}

}  // namespace zlv
