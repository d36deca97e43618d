/*
 * Tests the detail-page parser, which fills numbered CSV columns from the headed sections of a
 * shop page, along with its heading-to-column lookup and the genre-label appender. Pages are
 * written in UTF-8 and cut into lines by the fixture, and results are turned back into UTF-8 for
 * comparison. Parse runs ParseDetailPage over a copy of the listing's columns, so each test can
 * check both what the page sets and what it leaves alone.
 */
#include "scrape/detail_page.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zlv {
namespace {

using test::PageOf;
using test::Utf8;

// Wraps one item in section markup, with the heading in an h2 and the body on its own line, so
// each item spans several lines as on a served page.
std::string Item(std::string_view heading, std::string_view body) {
  return "<section class=\"item\">\n<h2 class=\"t\">" + std::string(heading) + "</h2>\n" +
         std::string(body) + "\n</section>\n";
}

// Parses the page over columns that start as the listing left them.
CsvFields Parse(const std::string& page, CsvFields fields = {},
                const AreaNameLookup& lookup = nullptr) {
  // A footer closes the page after the last item. The columns are filled in the by-value copy,
  // which is returned, so the caller's columns are never changed.
  ParseDetailPage(PageOf(page + "<footer>end</footer>"), fields, lookup);
  return fields;
}

// Each kind of body has its own separator: reception-hour spans join with 、, list entries with " /
// ", and paragraphs with a space. A span's trailing space is kept, and the text before a <br> is
// dropped, so only 二行目 remains of the first Information paragraph.
TEST(DetailPageTest, ItemsAreJoinedWithTheirColumnsSeparator) {
  const CsvFields f =
      Parse(Item("受付時間",
                 "<dl><dd><span>11:00～14:00</span><span>17:00～22:00 </span><span>"
                 "土日</span></dd></dl>") +
            Item("ご利用できるお支払い方法", "<ul><li>現金</li><li>クレジットカード</li></ul>") +
            Item("送料", "<p>300円</p><p>（税込）</p>") +
            Item("Information", "<p>一行目<br>二行目</p><p>三行目</p>"));
  EXPECT_EQ(Utf8(f[5]), "11:00～14:00、17:00～22:00 、土日");
  EXPECT_EQ(Utf8(f[13]), "現金 / クレジットカード");
  EXPECT_EQ(Utf8(f[10]), "300円 （税込）");
  EXPECT_EQ(Utf8(f[16]), "二行目 三行目");
}

// An item without the section wrapper ends at the first closing div, so 火曜 after </div> is not
// added to 定休日. A bare h2 still starts the next item.
TEST(DetailPageTest, AnItemEndsAtItsSectionOrAClosingDTag) {
  const CsvFields f = Parse("<h2>定休日</h2><p>月曜</p></div><p>火曜</p>" +
                            Item("配達員", "<p>店舗</p>") + "<h2>ポイント</h2><p>1%</p>");
  EXPECT_EQ(Utf8(f[6]), "月曜");
  EXPECT_EQ(Utf8(f[14]), "店舗");
  EXPECT_EQ(Utf8(f[11]), "1%");
}

// Columns 1 and 7 are seeded as the listing left them. An item whose body is only blank text
// leaves column 7 as it was, and a page without the name link keeps column 1. The second parse
// shows that the name link, trimmed, and a non-blank item overwrite both columns.
TEST(DetailPageTest, ColumnsThePageDoesNotGiveKeepTheListingsValues) {
  CsvFields listing;
  listing[1] = Sjis("一覧の店名");
  listing[7] = Sjis("1,000円からお届け");
  const CsvFields kept =
      Parse(Item("送料", "<p>無料</p>") + Item("最低注文条件", "<p> </p>"), listing);
  EXPECT_EQ(Utf8(kept[1]), "一覧の店名");
  EXPECT_EQ(Utf8(kept[7]), "1,000円からお届け");
  const CsvFields replaced = Parse("<a class=\"n\" href=\"/shop/menu/12\"> 詳細の店名 </a>" +
                                       Item("最低注文条件", "<p>1,500円から</p>"),
                                   listing);
  EXPECT_EQ(Utf8(replaced[1]), "詳細の店名");
  EXPECT_EQ(Utf8(replaced[7]), "1,500円から");
}

// ItemColumn returns a heading's column, or -1 when the heading is unknown. Matching is on the
// whole string, so a trailing space or an empty heading gives -1, while ASCII letters match in
// either case.
TEST(DetailPageTest, HeadingsMatchWholeAndWithoutRegardToLetterCase) {
  struct Case {
    const char* heading;
    int column;
  };
  const Case cases[] = {
      {"受付時間", 5},
      {"定休日", 6},
      {"最低注文条件", 7},
      {"住所", 9},
      {"送料", 10},
      {"ポイント", 11},
      {"Zelvino特典", 12},
      {"ZELVINO特典", 12},
      {"ご利用できるお支払い方法", 13},
      {"配達員", 14},
      {"店舗からのコメント", 15},
      {"information", 16},
      {"住所 ", -1},
      {"郵便番号", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemColumn(Sjis(c.heading)), c.column) << c.heading;
}

// Column 4 takes the text of the last link marked aria-current="page", verbatim and with its
// trailing space. The details-tab label, or a link whose text sits inside a nested tag, leaves the
// column empty.
TEST(DetailPageTest, GenreComesFromTheCurrentPageLinkUnlessItIsTheDetailsTab) {
  EXPECT_EQ(Utf8(Parse("<a href=\"/g/1\" aria-current=\"page\">和食 </a>")[4]), "和食 ");
  EXPECT_EQ(Utf8(Parse("<a href=\"/g/1\" aria-current=\"page\">和食</a>"
                       "<a href=\"/g/2\" aria-current=\"page\">洋食</a>")[4]),
            "洋食");
  EXPECT_EQ(Parse("<a href=\"/d\" aria-current=\"page\">店舗詳細</a>")[4], "");
  EXPECT_EQ(Parse("<a aria-current=\"page\"><span>和食</span></a>")[4], "");
}

// The introduction comes from the "text-secondary small" paragraph. &quot; is removed in either
// letter case, outer full-width and ASCII blanks are trimmed, and each pair of spaces becomes one
// ASCII space, so four spaces become two. A paragraph with only the text-secondary class leaves
// column 3 empty.
TEST(DetailPageTest, IntroductionLosesQuotesAndDoubledSpaces) {
  const CsvFields f =
      Parse("<p class=\"text-secondary small\">　&quot;旬の味&QUOT;を　　お届け    します </p>");
  EXPECT_EQ(Utf8(f[3]), "旬の味を お届け  します");
  EXPECT_EQ(Parse("<p class=\"text-secondary\">一行目<br>二行目</p>")[3], "");
}

// The lookup is given the address with its paragraphs joined by a space and only the outer blanks
// trimmed, which leaves two spaces here, and its answer is put in front. When the lookup returns
// nothing, the address is stored as written.
TEST(DetailPageTest, AnAddressStartingWithACityGetsItsPrefectureInFront) {
  std::string asked;
  const auto lookup = [&](const std::string& address) {
    asked = address;
    return Sjis("神奈川県");
  };
  const CsvFields f = Parse(Item("住所", "<p> 横浜市中区1-1 </p><p>ビル2F</p>"), {}, lookup);
  EXPECT_EQ(Utf8(asked), "横浜市中区1-1  ビル2F");
  EXPECT_EQ(Utf8(f[9]), "神奈川県横浜市中区1-1  ビル2F");
  EXPECT_EQ(Utf8(Parse(Item("住所", "<p>東京都港区1</p>"), {},
                       [](const std::string&) { return std::string(); })[9]),
            "東京都港区1");
}

// With the flag already set, the parser stops after the first piece, the <i> tag, so the 定休日 item
// is never reached and column 6 stays empty.
TEST(DetailPageTest, ACancelledScanStopsAfterThePieceInHand) {
  CancelFlag cancel{true};
  CsvFields fields;
  ParseDetailPage(PageOf("<i>" + Item("定休日", "<p>月曜</p>")), fields, nullptr, &cancel);
  EXPECT_EQ(fields[6], "");
}

// AppendGenreLabel takes the text after " - " in the status line and appends it after 、 unless the
// column already holds it. An empty column takes the label alone, and a status without " - "
// leaves the column unchanged.
TEST(DetailPageTest, GenreLabelIsAppendedOnce) {
  struct Case {
    std::string column, status, expected;
  };
  const Case cases[] = {
      {"", "丸の内1丁目 - 洋食", "洋食"},
      {"和食", "丸の内1丁目 - 洋食", "和食、洋食"},
      {"和食、洋食", "丸の内1丁目 - 洋食", "和食、洋食"},
      {"和食", "丸の内1丁目 - 全ジャンル", "和食、全ジャンル"},
      {"和食", "丸の内1丁目", "和食"},
  };
  for (const Case& c : cases) {
    std::string column = Sjis(c.column);
    AppendGenreLabel(column, Sjis(c.status));
    EXPECT_EQ(Utf8(column), c.expected) << c.column << " / " << c.status;
  }
}

}  // namespace
}  // namespace zlv
