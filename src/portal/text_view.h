// Copy-free views used all over the page parsers.
#pragma once

#include <cstddef>
#include <string_view>

namespace zlv {

// Up to count bytes from pos; empty when pos lies beyond the text (short pieces are common).
inline std::string_view Slice(std::string_view text, std::size_t pos, std::size_t count) {
  return pos >= text.size() ? std::string_view() : text.substr(pos, count);
}

// The text before pos (all of it for npos).
inline std::string_view Before(std::string_view text, std::size_t pos) {
  return text.substr(0, pos);
}

}  // namespace zlv
