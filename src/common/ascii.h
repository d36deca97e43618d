// Byte-wise ASCII text helpers: the one case fold (A-Z to a-z, every other byte as it is) and
// the one trim. They touch no byte >= 0x80, so they are safe on UTF-8; on CP932 text the fold
// can hit a trail byte, which is why cp932.h has code-page aware comparisons of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace zlv::ascii {

constexpr unsigned char ToLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Equal byte for byte once A-Z are folded.
bool EqualsNoCase(std::string_view a, std::string_view b);

// What a trim removes by default: control bytes and the space.
constexpr bool IsControlOrSpace(unsigned char c) { return c <= 0x20; }
// Spaces and tabs only: the blanks of an INI line or an HTTP header line, where any other
// control byte is part of the value.
constexpr bool IsSpaceOrTab(unsigned char c) { return c == ' ' || c == '\t'; }

// The text without the leading and trailing bytes that `blank` picks. Inline: the page
// parsers trim every piece of every page.
inline std::string_view Trim(std::string_view text,
                             bool (*blank)(unsigned char) = IsControlOrSpace) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace zlv::ascii
