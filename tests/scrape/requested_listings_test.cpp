/*
 * Tests RequestedListings, which reports whether an address and genre pair is being requested for
 * the first time. Letter case is folded only in single-byte characters of CP932 text.
 */
#include "scrape/requested_listings.h"

#include <gtest/gtest.h>

#include "common/cp932.h"

namespace zlv {
namespace {

TEST(RequestedListingsTest, AnAddressIsReadOncePerGenreWhateverItsLetterCase) {
  RequestedListings listings;
  const std::string address = Sjis("東京都港区芝ABCビル");
  EXPECT_TRUE(listings.FirstRequest(address, 13));
  EXPECT_FALSE(listings.FirstRequest(address, 13));
  EXPECT_FALSE(listings.FirstRequest(Sjis("東京都港区芝abcビル"), 13));
  // A different genre, including -1, is a new pair, and so is a prefix of the address. Clear
  // forgets every pair.
  EXPECT_TRUE(listings.FirstRequest(address, 20));
  EXPECT_TRUE(listings.FirstRequest(address, -1));
  EXPECT_TRUE(listings.FirstRequest(Sjis("東京都港区芝"), 13));
  listings.Clear();
  EXPECT_TRUE(listings.FirstRequest(address, 13));
}

TEST(RequestedListingsTest, TrailBytesThatLookLikeLettersAreNotFolded) {
  // ア is 83 41 and ヂ is 83 61: folding the "A" trail byte would make them equal.
  RequestedListings listings;
  EXPECT_TRUE(listings.FirstRequest(Sjis("ア"), 0));
  EXPECT_TRUE(listings.FirstRequest(Sjis("ヂ"), 0));
}

}  // namespace
}  // namespace zlv
