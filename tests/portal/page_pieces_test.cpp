/*
 * Checks how PageOf turns raw page text into pieces: each line is trimmed, converted to CP932 and
 * joined to the next, then the whole is cut at each '>'.
 */
#include "portal/page_pieces.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace zlv {
namespace {

using test::PageOf;
using test::Utf8;

// Lines join with nothing between them ("名" and "</b"), and the empty pieces between ">>>" are
// dropped, leaving four.
TEST(PagePiecesTest, LinesAreTrimmedConvertedJoinedAndCutAtEveryCloseBracket) {
  const PagePieces pieces = PageOf("  <div class=\"a\">\n\t店舗<b>名\r\n</b>>>x  ");
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(Utf8(pieces[0]), "<div class=\"a\"");
  EXPECT_EQ(Utf8(pieces[1]), "店舗<b");
  EXPECT_EQ(Utf8(pieces[2]), "名</b");
  EXPECT_EQ(Utf8(pieces[3]), "x");
}

// Only the undecodable line drops out; "a" and "b" on either side of it still join.
TEST(PagePiecesTest, ALineThatIsNotUtf8DropsOutAlone) {
  const PagePieces pieces = PageOf("<p>a\n\xff\xfe<i>\nb</p>");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(Utf8(pieces[1]), "ab</p");
}

// 😀 becomes ?, while 〜 becomes ～.
TEST(PagePiecesTest, CharactersOutsideCp932BecomeQuestionMarks) {
  const PagePieces pieces = PageOf("<p>味😀〜</p>");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(Utf8(pieces[1]), "味?～</p");
}

}  // namespace
}  // namespace zlv
