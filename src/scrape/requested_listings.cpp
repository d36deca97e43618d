#include "scrape/requested_listings.h"

#include "common/cp932.h"

namespace zlv {
namespace {

// ASCII letters in lower case; trail bytes of double-byte characters stay as they are.
std::string FoldLetterCase(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (cp932::IsLeadByte(c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace

bool RequestedListings::FirstRequest(std::string_view address, int genre) {
  return seen_.emplace(FoldLetterCase(address), genre).second;
}

}  // namespace zlv
