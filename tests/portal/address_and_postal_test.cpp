/*
 * Checks three address helpers on Shift_JIS input, comparing results in UTF-8: which addresses
 * give a leading city part, what text becomes a postal-code query, and how the code is read from
 * an answer line. Each table runs case by case and names the input on failure.
 */
#include <gtest/gtest.h>

#include "page_fixture.h"
#include "portal/address_completion.h"
#include "portal/postal_lookup.h"

namespace zlv {
namespace {

using test::Utf8;

// An address that begins with a prefecture gives an empty part. Of the cases without one, "港区芝"
// and "銀座1-2-3-4" also give nothing, even though the first contains 区.
TEST(AddressCompletionTest, OnlyAddressesStartingWithACityGiveACityPart) {
  struct Case {
    const char* address;
    const char* cityPart;
  };
  const Case cases[] = {
      {"東京都千代田区丸の内1-1", ""},
      {"北海道札幌市中央区北1条", ""},
      {"大阪府大阪市北区梅田1", ""},
      {"神奈川県横浜市中区1", ""},
      {"和歌山県和歌山市1", ""},
      {"横浜市中区山下町1", "横浜市"},
      {"千代田区丸の内1-1", "千代田区"},
      {"西多摩郡瑞穂町1", "西多摩郡"},
      {"瑞穂町石畑1-2-3", "瑞穂町"},
      {"檜原村1234番地", "檜原村"},
      {"丸の内一", ""},
      {"港区芝", ""},
      {"銀座1-2-3-4", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(CityPartOf(Sjis(c.address))), c.cityPart) << c.address;
}

// Kanji numerals count as digits, so "十一丁目" is cut at 一 and leaves "銀座十". Half-width letters,
// spaces and katakana come out full-width. An address with no digit sends no request, while one
// that starts with a digit gives an empty query instead.
TEST(PostalLookupTest, QueryStopsBeforeTheFirstDigitAfterNormalising) {
  struct Case {
    const char* address;
    const char* query;  // nullptr: no request
  };
  const Case cases[] = {
      {"東京都千代田区丸の内一丁目9-1", "東京都千代田区丸の内"},
      {"東京都港区芝公園四丁目", "東京都港区芝公園"},
      {"東京都中央区銀座十一丁目", "東京都中央区銀座十"},
      {"大阪府大阪市北区梅田3-1-3", "大阪府大阪市北区梅田"},
      {"横浜市中区ABC通り 5", "横浜市中区ＡＢＣ通り　"},
      {"ｶﾅｶﾞﾜ市港町１", "カナガワ市港町"},
      {"東京都千代田区丸の内", nullptr},
      {"港区芝1-1", nullptr},
      {"12345678901", ""},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> query = PostalQueryText(Sjis(c.address));
    if (c.query == nullptr) {
      EXPECT_FALSE(query.has_value()) << c.address;
    } else {
      ASSERT_TRUE(query.has_value()) << c.address;
      EXPECT_EQ(Utf8(*query), c.query) << c.address;
    }
  }
}

// Only the first ZipCode element counts; attributes are allowed and blanks inside it are trimmed.
// An element left open, or no element at all, gives an empty string rather than a bare 〒.
TEST(PostalLookupTest, PostalCodeIsTheFirstZipCodeElementOfTheFirstLine) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"<ZipCode>1000005</ZipCode>", "〒1000005"},
      {"  <?xml version=\"1.0\"?><Result><ZipCode> 100-0005 </ZipCode><ZipCode>9</ZipCode>",
       "〒100-0005"},
      {"<ZipCode kind=\"a\">2310023</ZipCode>", "〒2310023"},
      {"<Result><Code>1000005</Code></Result>", ""},
      {"<ZipCode>1000005", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(PostalCodeFromAnswer(c.line)), c.expected) << c.line;
}

}  // namespace
}  // namespace zlv
