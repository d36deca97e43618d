// Small pages for the parser tests, written in UTF-8 as a server sends them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp932.h"
#include "portal/page_pieces.h"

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

// Pieces of the portal's address answer (one JSON line).

// The text as JSON \u escapes, the way the portal sends Japanese names.
inline std::string Esc(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t len;
    if (c < 0x80)
      cp = c, len = 1;
    else if (c < 0xE0)
      cp = c & 0x1F, len = 2;
    else
      cp = c & 0x0F, len = 3;
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    out += buf;
    i += len;
  }
  return out;
}

inline std::string Region(std::string_view name) {
  return "\"address\":{\"regionName\":\"" + Esc(name) + "\"";
}

inline std::string Place(std::string_view code, std::string_view name) {
  return "{\"areaCode\":\"" + std::string(code) + "\",\"pos\":1,\"name\":\"" + Esc(name) +
         "\",\"kind\":0}";
}

}  // namespace zlv::test
