// Small pages for the parser tests, written in UTF-8 as a server sends them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/cp932.h"
#include "scrape/page_pieces.h"

namespace zlv::test {

// The page cut into lines at "\n", as the response file is read back.
inline std::vector<std::string> LinesOf(std::string_view utf8Page) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= utf8Page.size()) {
    std::size_t end = utf8Page.find('\n', start);
    if (end == std::string_view::npos) end = utf8Page.size();
    lines.emplace_back(utf8Page.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline PagePieces PageOf(std::string_view utf8Page) { return PagePieces(LinesOf(utf8Page)); }

// CP932 back to UTF-8, for readable expectations.
inline std::string Utf8(std::string_view cp932Text) { return cp932::ToUtf8(cp932Text); }

}  // namespace zlv::test
