/*
 * Checks the listing page readers. The shop count comes from the justify-end paragraph, and shop
 * IDs come from the article ids. The walk over shop articles stops at the stated count or on
 * cancel, advancing a shop index the caller passes in. ReadShopBlock reads name, status, minimum
 * order, rating and remarks from a bounded run of pieces after an article's start.
 */
#include "portal/listing_page.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zlv {
namespace {

using test::PageOf;
using test::Utf8;

// Builds an article whose id has the shoplist-<id>-1 form that ShopIdOf accepts.
std::string Article(std::string_view id, std::string_view body = "") {
  return "<article class=\"shop\" id=\"shoplist-" + std::string(id) + "-1\">\n" +
         std::string(body) + "\n</article>\n";
}

// Thousands commas and blanks around the number are dropped. Extra text, a nested tag, a non-p
// element or a value beyond int gives 0, but a minus sign passes through as -3.
TEST(ListingPageTest, ShopCountIsTheNumberAfterTheJustifyEndParagraph) {
  struct Case {
    std::string page;
    int expected;
  };
  const Case cases[] = {
      {"<p class=\"d-flex justify-end\">1,234</p>", 1234},
      {"<div><p class=\"x\">9</p><p class=\"justify-end\">\n 20 \n</p>", 20},
      {"<p class=\"justify-end\">20件</p>", 0},
      {"<p class=\"justify-end\"><span>20</span></p>", 0},
      {"<div class=\"justify-end\">20</div>", 0},
      {"<p class=\"justify-end\">-3</p>", -3},
      {"<p class=\"justify-end\">99999999999</p>", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseShopCount(PageOf(c.page)), c.expected) << c.page;
}

// The quotes and the trailing "-n" are both required, and blanks around the number are trimmed.
// With "SHOPLIST-" repeated in another case, the number after it (77) is taken.
TEST(ListingPageTest, ShopIdComesFromTheShoplistAttribute) {
  struct Case {
    std::string piece;
    std::string expected;
  };
  const Case cases[] = {
      {"<article id=\"shoplist-12345-1\"", "12345"},
      {"<article class=\"a\" id=\"shoplist-SHOPLIST-77-2\" data-x=\"y\"", "77"},
      {"<article id=\"shoplist-12345\"", ""},
      {"<article id=shoplist-12345-1", ""},
      {"<article id=\"shop-12345-1\"", ""},
      {"<article id=\"shoplist- 8 -1\"", "8"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShopIdOf(c.piece), c.expected) << c.piece;
}

// Collects the IDs in walk order and hands back the shop index the walk leaves, which counts the
// shops taken.
std::vector<std::string> Walk(const PagePieces& page, int shopCount, int* endIndex = nullptr) {
  std::vector<std::string> seen;
  int shopIndex = 0;
  WalkListingShops(page, shopCount, shopIndex, nullptr,
                   [&](const std::string& id, std::size_t) { seen.push_back(id); });
  if (endIndex) *endIndex = shopIndex;
  return seen;
}

// With a stated count of 3 and ten articles, only the first three are taken and the index ends at
// 3.
TEST(ListingPageTest, TheWalkStopsOnceTheStatedCountOfShopsWasMet) {
  std::string page = "<p class=\"justify-end\">3</p>";
  for (int id = 1; id <= 10; ++id) page += Article(std::to_string(id));
  int index = 0;
  EXPECT_EQ(Walk(PageOf(page), 3, &index), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(index, 3);
}

// The ad article and "shoplist-2" give no ID and are not counted. The article id "shoplist-3-1",
// left unclosed, still counts, so the third shop is 4.
TEST(ListingPageTest, ArticlesWithoutAnIdAreNotCounted) {
  const std::string page = Article("1") + "<article class=\"ad\">x</article>" +
                           "<article id=\"shoplist-2\">y</article>" +
                           "<article id=\"shoplist-3-1\">" + Article("4");
  EXPECT_EQ(Walk(PageOf(page), 3), (std::vector<std::string>{"1", "3", "4"}));
}

// The callback raises cancel after the first shop, and the walk checks it before going on, so only
// "1" is seen.
TEST(ListingPageTest, ACancelledWalkStopsAfterThePieceInHand) {
  std::string page;
  for (int id = 1; id <= 5; ++id) page += Article(std::to_string(id));
  CancelFlag cancel{false};
  std::vector<std::string> seen;
  int shopIndex = 0;
  WalkListingShops(PageOf(page), 5, shopIndex, &cancel, [&](const std::string& id, std::size_t) {
    seen.push_back(id);
    cancel = true;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"1"});
}

// The ReadShopBlock columns in UTF-8, so a table case can pick one through a member pointer.
struct BlockResult {
  std::string name, status, minimumOrder, rating, remarks;
};

// A second article with a _shopname_ paragraph follows, so a case can show that reading stops at
// the first article's end.
BlockResult Block(const std::string& body) {
  const PagePieces page =
      PageOf(Article("1", body) + Article("2", "<p class=\"_shopname_\">Z</p>"));
  CsvFields fields = ReadShopBlock(page, 0);
  return {Utf8(fields[CsvColumn::kShopName]), Utf8(fields[CsvColumn::kStatus]),
          Utf8(fields[CsvColumn::kMinimumOrder]), Utf8(fields[CsvColumn::kRating]),
          Utf8(fields[CsvColumn::kRemarks])};
}

// Images contribute their alt values to remarks, followed by the order and fee texts, all joined
// with 、. Of two ratings the later wins, ★3.9 over ★4.5.
TEST(ListingPageTest, ShopBlockGivesNameStatusOrderRatingAndRemarks) {
  const BlockResult r = Block(
      "<div><p class=\"c_shopname_x\"> 味の店 </p>"
      "<span class=\"s\">営業時間外</span>"
      "<img src=\"/img/icon-new.png\" alt=\"新規\" width=\"1\">"
      "<img src=\"/img/icon-pt.png\" alt=\"ポイント\" class=\"i\">"
      "<span>★4.5</span>"
      "<span>1,500円からお届け</span>"
      "<span>送料無料</span>"
      "<span>★3.9</span></div>");
  EXPECT_EQ(r.name, "味の店");
  EXPECT_EQ(r.status, "営業時間外");
  EXPECT_EQ(r.minimumOrder, "1,500円からお届け");
  EXPECT_EQ(r.rating, "★3.9");
  EXPECT_EQ(r.remarks, "新規、ポイント、1,500円からお届け、送料無料");
}

// Each case names one column through a member pointer and the value expected there.
TEST(ListingPageTest, ShopBlockRulesForOddPieces) {
  struct Case {
    const char* what;
    std::string body;
    std::string BlockResult::*column;
    std::string expected;
  };
  const Case cases[] = {
      {"受付休止中 is not read as 受付中", "<span>受付休止中</span>", &BlockResult::status,
       "受付休止中"},
      {"a status word needs its closing tag", "<span>受付中 </span>", &BlockResult::status, ""},
      {"an alt value without a space after it is not taken",
       "<img src=\"/icon-a.png\" alt=\"A\"/><span>x</span>", &BlockResult::remarks, "x"},
      {"a <p> without _shopname_ is passed over", "<p class=\"n\">名</p>", &BlockResult::name, ""},
      {"the shop name needs a closing tag", "<p class=\"_shopname_\">名<br></p>",
       &BlockResult::name, ""},
      {"the block ends at the article's end", "</article><span>後</span>", &BlockResult::remarks,
       ""},
      {"the next shop's name is not taken", "", &BlockResult::name, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Block(c.body).*c.column, c.expected) << c.what;
}

// Pieces are cut at '>': the article is piece 0, the 47 "<i" pieces are 1 to 47 and "<b" is 48. So
// "受付中</b" is 49 and is read, while "遅</span" is 50 and falls outside the block.
TEST(ListingPageTest, ShopBlockIsCutAtTheFortyNinthPiece) {
  // The status is the 49th piece after the article's start, a remark the 50th.
  std::string page = "<article id=\"shoplist-1-1\">";
  for (int j = 1; j <= 47; ++j) page += "<i>";
  page += "<b>受付中</b>遅</span><i><i>";
  const PagePieces pieces = PageOf(page);
  ASSERT_EQ(Utf8(pieces.Trimmed(49)), "受付中</b");
  ASSERT_EQ(Utf8(pieces.Trimmed(50)), "遅</span");
  CsvFields fields = ReadShopBlock(pieces, 0);
  EXPECT_EQ(Utf8(fields[CsvColumn::kStatus]), "受付中");
  EXPECT_EQ(fields[CsvColumn::kRemarks], "");
}

// The pieces are the article (0), "<i" (1), "<span" (2) and "末</span" (3). The last one is
// excluded, so remarks stay empty.
TEST(ListingPageTest, TheLastPieceOfThePageIsNeverPartOfABlock) {
  const PagePieces pieces = PageOf("<article id=\"shoplist-1-1\"><i><span>末</span");
  CsvFields fields = ReadShopBlock(pieces, 0);
  EXPECT_EQ(fields[CsvColumn::kRemarks], "");
}

}  // namespace
}  // namespace zlv
