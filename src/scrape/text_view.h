// Copy-free views used all over the page parsers.
#pragma once

#include <cstddef>
#include <string_view>

namespace zlv {

// Leading and trailing bytes <= 0x20 removed.
inline std::string_view TrimView(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// Up to count bytes from pos; empty when pos lies beyond the text (short pieces are common).
inline std::string_view Slice(std::string_view text, std::size_t pos, std::size_t count) {
  return pos >= text.size() ? std::string_view() : text.substr(pos, count);
}

// The text before pos (all of it for npos).
inline std::string_view Before(std::string_view text, std::size_t pos) {
  return text.substr(0, pos);
}

}  // namespace zlv
