// A listing or detail page as the parsers read it: every response line trimmed and converted
// from UTF-8 to CP932, the lines joined without separators, and the result cut at every ">"
// into tag pieces (empty pieces dropped). ">" is never the trail byte of a double-byte
// character, so a plain byte cut is the code-page-aware cut. Made with a carry table, the text
// keeps the characters CP932 cannot hold as the table's codes; the pieces are then the same in
// number and place as those without it, only longer where a character is carried.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "common/carried_characters.h"
#include "portal/text_view.h"

namespace zlv {

class PagePieces {
 public:
  PagePieces() = default;
  explicit PagePieces(const std::vector<std::string>& utf8Lines);
  PagePieces(const std::vector<std::string>& utf8Lines, cp932::CarryTable& carry);

  // True when a character of the page is carried.
  bool Carries() const { return carries_; }
  // The pieces as every decision reads them: each carried character one "?".
  PagePieces WithoutCarried() const;

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(spans_[i].begin, spans_[i].length);
  }
  // The piece with leading and trailing bytes <= 0x20 removed.
  std::string_view Trimmed(std::size_t i) const { return ascii::Trim((*this)[i]); }

 private:
  struct Span {
    std::size_t begin;
    std::size_t length;
  };
  void Split();

  std::string text_;
  bool carries_ = false;
  std::vector<Span> spans_;  // offsets, so copies and moves stay valid
};

}  // namespace zlv
