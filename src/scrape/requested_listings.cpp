/*
 * Remembers each case-folded address and genre pair, returning true only when the pair is first
 * inserted.
 */
#include "scrape/requested_listings.h"

#include "common/cp932.h"

namespace zlv {

bool RequestedListings::FirstRequest(std::string_view address, int genre) {
  return seen_.emplace(cp932::FoldCase(address), genre).second;
}

}  // namespace zlv
