#include "scrape/page_pieces.h"

#include "common/cp932.h"

namespace zlv {

PagePieces::PagePieces(const std::vector<std::string>& utf8Lines) {
  std::size_t total = 0;
  for (const std::string& line : utf8Lines) total += line.size();
  text_.reserve(total);
  // Each line is converted on its own: a line that is not valid UTF-8 drops out alone.
  for (const std::string& line : utf8Lines) text_ += cp932::FromUtf8(ascii::Trim(line));

  spans_.reserve(total / 32);
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t cut = text_.find('>', start);
    if (cut == std::string::npos) cut = text_.size();
    if (cut > start) spans_.push_back({start, cut - start});
    start = cut + 1;
  }
}

}  // namespace zlv
