/*
 * Checks the status line built from a status text and two counts, and the genre code and label
 * lookups by genre index.
 */
#include <gtest/gtest.h>

#include "page_fixture.h"
#include "portal/genre_codes.h"
#include "run/status_line.h"

namespace zlv {
namespace {

using test::Utf8;

TEST(StatusLineTest, ShowsTheCountsAfterTheStatusText) {
  EXPECT_EQ(Utf8(StatusLine(Sjis("丸の内1丁目 - 洋食"), 3, 20)),
            "丸の内1丁目 - 洋食 取得中 (3/20)");
  // An empty status text still keeps the leading space before the counts.
  EXPECT_EQ(Utf8(StatusLine("", 0, 0)), " 取得中 (0/0)");
}

TEST(StatusLineTest, ALongStatusTextIsCutAt54BytesWithoutSplittingACharacter) {
  const std::string ascii60(60, 'a');
  // The 60-byte text keeps its first 54 bytes and gains "..." before the counts. A text of exactly
  // 54 bytes is left whole.
  EXPECT_EQ(StatusLine(ascii60, 1, 2), std::string(54, 'a') + "..." + Sjis(" 取得中 (1/2)"));
  const std::string exact54(54, 'b');
  EXPECT_EQ(StatusLine(exact54, 1, 2), exact54 + Sjis(" 取得中 (1/2)"));
  // 'x' and 27 two-byte characters: byte 54 is the first half of the 27th character.
  std::string straddling = "x";
  for (int i = 0; i < 27; ++i) straddling += Sjis("丁");
  ASSERT_EQ(straddling.size(), 55u);
  const std::string line = StatusLine(straddling, 1, 2);
  // The 55-byte text has its 54th byte as the first half of a two-byte character. That character
  // is dropped whole, so only 53 bytes stay before the "...".
  EXPECT_EQ(line.substr(0, 53 + 3), straddling.substr(0, 53) + "...");
}

TEST(GenreCodesTest, CodesKeepLeadingZerosAndLabelsFollowTheList) {
  EXPECT_EQ(GetGenreCode(0), "50");
  // Codes are compared as strings, so a code such as "02" keeps its leading zero.
  EXPECT_EQ(GetGenreCode(3), "02");
  EXPECT_EQ(GetGenreCode(13), "05");
  EXPECT_EQ(GetGenreCode(14), "051");
  EXPECT_EQ(GetGenreCode(47), "63");
  EXPECT_EQ(Utf8(GenreLabel(13)), "洋食");
  EXPECT_EQ(Utf8(GenreLabel(kAllGenres)), "全ジャンル");
}

}  // namespace
}  // namespace zlv
