/*
 * Checks ParseDetailPage and its helpers. PageOf cuts the page into pieces, and each item is found
 * by its h2 heading and written into the CsvFields passed in. Those fields start as the listing
 * left them, so columns the page does not give keep their values. Parse adds a footer after the
 * page, and an optional lookup supplies a prefecture for addresses that begin with a city.
 */
#include "portal/detail_page.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zlv {
namespace {

using test::PageOf;
using test::Utf8;

// Builds one item as the parser reads it: the heading in an h2 with class "t", then the body,
// closed by a section end.
std::string Item(std::string_view heading, std::string_view body) {
  return "<section class=\"item\">\n<h2 class=\"t\">" + std::string(heading) + "</h2>\n" +
         std::string(body) + "\n</section>\n";
}

// Parses the page over columns that start as the listing left them.
CsvFields Parse(const std::string& page, CsvFields fields = {},
                const AreaNameLookup& lookup = nullptr) {
  ParseDetailPage(PageOf(page + "<footer>end</footer>"), fields, lookup);
  return fields;
}

// Each column has its own separator: 、 for order hours, " / " for payments and a space for the
// fee. A trailing space inside a span survives. In Information, the text before a <br> in a
// paragraph is dropped, leaving "二行目 三行目".
TEST(DetailPageTest, ItemsAreJoinedWithTheirColumnsSeparator) {
  const CsvFields f =
      Parse(Item("受付時間",
                 "<dl><dd><span>11:00～14:00</span><span>17:00～22:00 </span><span>"
                 "土日</span></dd></dl>") +
            Item("ご利用できるお支払い方法", "<ul><li>現金</li><li>クレジットカード</li></ul>") +
            Item("送料", "<p>300円</p><p>（税込）</p>") +
            Item("Information", "<p>一行目<br>二行目</p><p>三行目</p>"));
  EXPECT_EQ(Utf8(f[CsvColumn::kOrderHours]), "11:00～14:00、17:00～22:00 、土日");
  EXPECT_EQ(Utf8(f[CsvColumn::kPaymentMethods]), "現金 / クレジットカード");
  EXPECT_EQ(Utf8(f[CsvColumn::kDeliveryFee]), "300円 （税込）");
  EXPECT_EQ(Utf8(f[CsvColumn::kInformation]), "二行目 三行目");
}

// An item outside a section ends at a closing div, so 火曜 after it is not taken. An item after the
// last section runs up to the footer.
TEST(DetailPageTest, AnItemEndsAtItsSectionOrAClosingDTag) {
  const CsvFields f = Parse("<h2>定休日</h2><p>月曜</p></div><p>火曜</p>" +
                            Item("配達員", "<p>店舗</p>") + "<h2>ポイント</h2><p>1%</p>");
  EXPECT_EQ(Utf8(f[CsvColumn::kHolidays]), "月曜");
  EXPECT_EQ(Utf8(f[CsvColumn::kCourier]), "店舗");
  EXPECT_EQ(Utf8(f[CsvColumn::kPoints]), "1%");
}

// A body that is only blank ("<p> </p>") leaves the listing's value in place. A name from the
// class "n" link is trimmed and replaces the listing's name.
TEST(DetailPageTest, ColumnsThePageDoesNotGiveKeepTheListingsValues) {
  CsvFields listing;
  listing[CsvColumn::kShopName] = Sjis("一覧の店名");
  listing[CsvColumn::kMinimumOrder] = Sjis("1,000円からお届け");
  const CsvFields kept =
      Parse(Item("送料", "<p>無料</p>") + Item("最低注文条件", "<p> </p>"), listing);
  EXPECT_EQ(Utf8(kept[CsvColumn::kShopName]), "一覧の店名");
  EXPECT_EQ(Utf8(kept[CsvColumn::kMinimumOrder]), "1,000円からお届け");
  const CsvFields replaced = Parse("<a class=\"n\" href=\"/shop/menu/12\"> 詳細の店名 </a>" +
                                       Item("最低注文条件", "<p>1,500円から</p>"),
                                   listing);
  EXPECT_EQ(Utf8(replaced[CsvColumn::kShopName]), "詳細の店名");
  EXPECT_EQ(Utf8(replaced[CsvColumn::kMinimumOrder]), "1,500円から");
}

// A heading must match whole, so a trailing space fails; Latin letters match in any case. Unknown
// or empty headings give no column.
TEST(DetailPageTest, HeadingsMatchWholeAndWithoutRegardToLetterCase) {
  struct Case {
    const char* heading;
    std::optional<CsvColumn> column;
  };
  const Case cases[] = {
      {"受付時間", CsvColumn::kOrderHours},
      {"定休日", CsvColumn::kHolidays},
      {"最低注文条件", CsvColumn::kMinimumOrder},
      {"住所", CsvColumn::kAddress},
      {"送料", CsvColumn::kDeliveryFee},
      {"ポイント", CsvColumn::kPoints},
      {"Zelvino特典", CsvColumn::kPerks},
      {"ZELVINO特典", CsvColumn::kPerks},
      {"ご利用できるお支払い方法", CsvColumn::kPaymentMethods},
      {"配達員", CsvColumn::kCourier},
      {"店舗からのコメント", CsvColumn::kShopComment},
      {"information", CsvColumn::kInformation},
      {"住所 ", std::nullopt},
      {"郵便番号", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemColumn(Sjis(c.heading)), c.column) << c.heading;
}

// The last current-page link wins, and its text is kept untrimmed. A link reading 店舗詳細, or one
// whose text sits inside a span, leaves the genre empty.
TEST(DetailPageTest, GenreComesFromTheCurrentPageLinkUnlessItIsTheDetailsTab) {
  EXPECT_EQ(Utf8(Parse("<a href=\"/g/1\" aria-current=\"page\">和食 </a>")[CsvColumn::kGenre]),
            "和食 ");
  EXPECT_EQ(Utf8(Parse("<a href=\"/g/1\" aria-current=\"page\">和食</a>"
                       "<a href=\"/g/2\" aria-current=\"page\">洋食</a>")[CsvColumn::kGenre]),
            "洋食");
  EXPECT_EQ(Parse("<a href=\"/d\" aria-current=\"page\">店舗詳細</a>")[CsvColumn::kGenre], "");
  EXPECT_EQ(Parse("<a aria-current=\"page\"><span>和食</span></a>")[CsvColumn::kGenre], "");
}

// &quot; is removed in any letter case and a leading full-width space is trimmed. Each pair of
// spaces becomes one, so four half-width spaces leave two and two full-width spaces leave one
// half-width space. The second paragraph, with a shorter class and a <br>, gives nothing.
TEST(DetailPageTest, IntroductionLosesQuotesAndDoubledSpaces) {
  const CsvFields f =
      Parse("<p class=\"text-secondary small\">　&quot;旬の味&QUOT;を　　お届け    します </p>");
  EXPECT_EQ(Utf8(f[CsvColumn::kIntroduction]), "旬の味を お届け  します");
  EXPECT_EQ(Parse("<p class=\"text-secondary\">一行目<br>二行目</p>")[CsvColumn::kIntroduction],
            "");
}

// The lookup receives the joined paragraphs, here with two spaces between them, and its answer
// goes in front. An empty answer leaves the address unchanged.
TEST(DetailPageTest, AnAddressStartingWithACityGetsItsPrefectureInFront) {
  std::string asked;
  // Records what the parser asked, so the test can check the exact text passed in.
  const auto lookup = [&](const std::string& address) {
    asked = address;
    return Sjis("神奈川県");
  };
  const CsvFields f = Parse(Item("住所", "<p> 横浜市中区1-1 </p><p>ビル2F</p>"), {}, lookup);
  EXPECT_EQ(Utf8(asked), "横浜市中区1-1  ビル2F");
  EXPECT_EQ(Utf8(f[CsvColumn::kAddress]), "神奈川県横浜市中区1-1  ビル2F");
  EXPECT_EQ(Utf8(Parse(Item("住所", "<p>東京都港区1</p>"), {},
                       [](const std::string&) { return std::string(); })[CsvColumn::kAddress]),
            "東京都港区1");
}

// Because the flag is already set, the scan ends after the leading "<i" piece and the 定休日 item is
// never read.
TEST(DetailPageTest, ACancelledScanStopsAfterThePieceInHand) {
  CancelFlag cancel{true};
  CsvFields fields;
  ParseDetailPage(PageOf("<i>" + Item("定休日", "<p>月曜</p>")), fields, nullptr, &cancel);
  EXPECT_EQ(fields[CsvColumn::kHolidays], "");
}

// The label is trimmed and added after 、 only if it is not already present; an empty label adds
// nothing.
TEST(DetailPageTest, GenreLabelIsAppendedOnce) {
  struct Case {
    std::string column, label, expected;
  };
  const Case cases[] = {
      {"", "洋食", "洋食"},
      {"和食", "洋食", "和食、洋食"},
      {"和食、洋食", "洋食", "和食、洋食"},
      {"和食", " 全ジャンル ", "和食、全ジャンル"},
      {"和食", "", "和食"},
  };
  for (const Case& c : cases) {
    std::string column = Sjis(c.column);
    AppendGenreLabel(column, Sjis(c.label));
    EXPECT_EQ(Utf8(column), c.expected) << c.column << " / " << c.label;
  }
}

}  // namespace
}  // namespace zlv
