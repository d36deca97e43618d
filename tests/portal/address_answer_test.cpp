/*
 * Checks ParseAddressAnswer on answer lines built in UTF-8 and converted to CP932 before parsing.
 * Region names come from escapes, and each "pos" piece adds an address: the code from the piece
 * before it joined with the name after it. A "failure" value ends the walk. Region, Place and Esc
 * from the fixture build these JSON fragments, and results are compared back in UTF-8.
 */
#include "portal/address_answer.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zlv {
namespace {

using test::Esc;
using test::Place;
using test::Region;
using test::Utf8;

// The expected area code and joined address for one found place.
struct Found {
  std::string areaCode;
  std::string address;  // UTF-8
};

// failed defaults to false, so only the failure case sets it.
struct AnswerCase {
  const char* what;
  std::string answer;  // UTF-8 first line
  std::vector<Found> expected;
  bool failed = false;
};

// Full-width digits in a name become half-width (２丁目 gives 2丁目), and 丁目無し adds nothing to the
// region. A "pos" needs a code piece before it and a name piece after it, so one at the first,
// second or last place yields nothing.
TEST(AddressAnswerTest, FindsEachDeliveryAddressTheWayThePortalAnswerIsCut) {
  const AnswerCase cases[] = {
      {"two addresses under one region",
       "{\"status\":1," + Region("東京都千代田区丸の内") + ",\"list\":[" +
           Place("131010001", "一丁目") + "," + Place("131010002", "２丁目") + "]}}",
       {{"131010001", "東京都千代田区丸の内一丁目"}, {"131010002", "東京都千代田区丸の内2丁目"}}},
      {"丁目無し gives the region name alone",
       "{\"status\":1," + Region("大阪府堺市") + ",\"list\":[" + Place("27140", "丁目無し") + "]}",
       {{"27140", "大阪府堺市"}}},
      {"one colon before pos: the value after it",
       "{\"status\":1," + Region("札幌市") + ",\"code\":\"A1\",\"pos\":1,\"name\":\"" + Esc("北") +
           "\",\"x\":0}",
       {{"A1", "札幌市北"}}},
      {"no colon before pos: skipped",
       "{\"status\":1," + Region("札幌市") + ",A1,\"pos\":1,\"name\":\"x\",\"x\":0}",
       {}},
      {"no colon after pos: empty sub-area",
       "{\"status\":1," + Region("札幌市") + ",\"code\":\"A1\",\"pos\":1,x,\"x\":0}",
       {{"A1", "札幌市"}}},
      {"pos at index 0, 1 and last: ignored", "\"pos\":1,\"pos\":2,\"code\":\"C\",\"pos\":3", {}},
      {"a later region replaces the earlier one",
       "{\"status\":1," + Region("甲") + "," + Place("1", "") + "," + Region("乙") + "," +
           Place("2", "") + "}",
       {{"1", "甲"}, {"2", "乙"}}},
      {"region without any escape keeps the earlier one",
       "{\"status\":1," + Region("甲") + ",\"address\":{\"regionName\":\"plain\"," +
           Place("1", "") + "}",
       {{"1", "甲"}}},
      {"spaces and quotes inside the escapes are dropped",
       "{\"status\":1,\"address\":{\"regionName\":\"\\u6771 \\u4eac\"\"," + Place("9", "") + "}",
       {{"9", "東京"}}},
      {"blanks around a piece do not hide its key",
       "{\"status\":1, " + Region("甲") + ", \"code\":\"7\", \"pos\":1, \"name\":\"" + Esc("乙") +
           "\", \"x\":0}",
       {{"7", "甲乙"}}},
      {"failure ends the walk; earlier addresses stay",
       "{\"status\":1," + Region("甲") + "," + Place("1", "一") + ",\"data\":\"failure\"," +
           Place("2", "二") + "}",
       {{"1", "甲一"}},
       true},
      {"dat without failure goes on",
       "{\"status\":1,\"data\":\"ok\"," + Region("甲") + "," + Place("1", "") + "}",
       {{"1", "甲"}}},
      {"empty answer", "", {}},
  };
  // The size is asserted first so the loop never indexes past what was found; SCOPED_TRACE names
  // the failing case.
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const AddressAnswer answer = ParseAddressAnswer(cp932::FromUtf8(c.answer));
    EXPECT_EQ(answer.failed, c.failed);
    ASSERT_EQ(answer.addresses.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(answer.addresses[i].areaCode, c.expected[i].areaCode);
      EXPECT_EQ(Utf8(answer.addresses[i].address), c.expected[i].address);
    }
  }
}

// Positions count the comma-separated pieces from zero: "a":1 is 0, "b":2 is 1, "pos":1 is 2 and
// becomes the address's item, and "data":"failure" is 4, the failedItem.
TEST(AddressAnswerTest, RecordsWhereTheFailureAndEachAddressStand) {
  const AddressAnswer answer =
      ParseAddressAnswer("\"a\":1,\"b\":2,\"pos\":1,\"n\":\"x\",\"data\":\"failure\"");
  ASSERT_EQ(answer.addresses.size(), 1u);
  EXPECT_EQ(answer.addresses[0].item, 2u);
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.failedItem, 4u);
}

}  // namespace
}  // namespace zlv
