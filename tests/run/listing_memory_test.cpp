/*
 * Checks that ListingMemory matches a listing only by its exact path string, and that Clear
 * forgets every path marked before it.
 */
#include "run/listing_memory.h"

#include <gtest/gtest.h>

namespace zlv {
namespace {

TEST(ListingMemoryTest, AListingIsRememberedByItsPathOnceRead) {
  ListingMemory listings;
  // A fresh memory holds no path, so nothing reads as already read before the first MarkRead.
  EXPECT_FALSE(listings.AlreadyRead("131010001/05"));
  listings.MarkRead("131010001/05");
  EXPECT_TRUE(listings.AlreadyRead("131010001/05"));
  EXPECT_FALSE(listings.AlreadyRead("131010001"));     // all genres: another listing
  EXPECT_FALSE(listings.AlreadyRead("131010002/05"));  // another area code
  listings.Clear();
  EXPECT_FALSE(listings.AlreadyRead("131010001/05"));
}

}  // namespace
}  // namespace zlv
