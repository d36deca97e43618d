/*
 * Builds a page's text from response lines, each trimmed and converted to CP932, then records the
 * byte offsets of the non-empty pieces between '>' characters. Both constructors convert first and
 * then call Split; the carry-table one also notes whether any character was carried, and
 * WithoutCarried rebuilds plain pieces from that text.
 */
#include "portal/page_pieces.h"

#include "common/cp932.h"

namespace zlv {

PagePieces::PagePieces(const std::vector<std::string>& utf8Lines) {
  std::size_t total = 0;
  for (const std::string& line : utf8Lines) total += line.size();
  text_.reserve(total);
  // Each line is converted on its own: a line that is not valid UTF-8 drops out alone.
  for (const std::string& line : utf8Lines) text_ += cp932::FromUtf8(ascii::Trim(line));
  Split();
}

PagePieces::PagePieces(const std::vector<std::string>& utf8Lines, cp932::CarryTable& carry) {
  std::size_t total = 0;
  for (const std::string& line : utf8Lines) total += line.size();
  text_.reserve(total);
  for (const std::string& line : utf8Lines) text_ += cp932::FromUtf8(ascii::Trim(line), carry);
  carries_ = cp932::HasCarried(text_);
  Split();
}

PagePieces PagePieces::WithoutCarried() const {
  if (!carries_) return *this;
  PagePieces plain;
  plain.text_ = cp932::WithoutCarried(text_);
  plain.Split();
  return plain;
}

void PagePieces::Split() {
  spans_.clear();
  spans_.reserve(text_.size() / 32);
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t cut = text_.find('>', start);
    if (cut == std::string::npos) cut = text_.size();
    // A leading '>' or two in a row give zero-length pieces, which are skipped: for ">a>>b" the
    // spans are (1,1) and (4,1).
    if (cut > start) spans_.push_back({start, cut - start});
    start = cut + 1;
  }
}

}  // namespace zlv
