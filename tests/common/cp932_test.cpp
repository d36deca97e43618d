#include "common/cp932.h"

#include <gtest/gtest.h>

namespace zlv::cp932 {
namespace {

// UTF-8 in, expected CP932 bytes out.
struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string cp932;
};

class FromUtf8Test : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FromUtf8Test, ConvertsLikeWindows) {
  EXPECT_EQ(FromUtf8(GetParam().utf8), GetParam().cp932) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FromUtf8Test,
    ::testing::Values(ConversionCase{"ascii", "abc <p>", "abc <p>"},
                      ConversionCase{"kanji", "東京", "\x93\x8C\x8B\x9E"},
                      ConversionCase{"half-width katakana", "ｶ", "\xB6"},
                      ConversionCase{"wave dash", "\u301C", "\x81\x60"},
                      ConversionCase{"full-width tilde", "\uFF5E", "\x81\x60"},
                      ConversionCase{"minus sign", "\u2212", "\x81\x7C"},
                      ConversionCase{"full-width hyphen-minus", "\uFF0D", "\x81\x7C"},
                      ConversionCase{"double vertical line", "\u2016", "\x81\x61"},
                      ConversionCase{"no-break space", "a\u00A0b", "a b"},
                      ConversionCase{"cent pound not", "\u00A2\u00A3\u00AC",
                                     "\x81\x91\x81\x92\x81\xCA"},
                      ConversionCase{"emoji", "a\U0001F600b", "a?b"},
                      ConversionCase{"copyright sign", "\u00A9", "?"},
                      ConversionCase{"invalid utf-8 empties the line", "abc\xFF", ""},
                      ConversionCase{"truncated sequence", "ab\xE6\x9D", ""},
                      ConversionCase{"overlong slash", "\xC0\xAF", ""},
                      ConversionCase{"encoded surrogate", "\xED\xA0\x80", ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Cp932Test, ToUtf8RoundTripsJapaneseText) {
  const std::string text = "東京都千代田区丸の内１－２ ｶﾞｰﾃﾞﾝ";
  EXPECT_EQ(ToUtf8(FromUtf8(text)), text);
  EXPECT_EQ(ToUtf8("\x81\x60"), "\uFF5E");
  EXPECT_EQ(ToUtf8("a\x81"), "a?");
}

TEST(Cp932Test, SearchNeverStartsOnATrailByte) {
  // "ソ" is 83 5C: its trail byte is a backslash; "表" is 95 5C.
  const std::string so = FromUtf8("ソ表");
  EXPECT_EQ(Find(so, "\\"), npos);
  EXPECT_FALSE(Contains(so, "\\"));
  EXPECT_EQ(ReplaceAll(so + "\\", "\\", "/"), so + "/");
  // "ア" is 83 41: its trail byte is "A".
  const std::string a = FromUtf8("アa");
  EXPECT_EQ(ReplaceAllNoCase(a, "A", "x"), FromUtf8("アx"));
  EXPECT_EQ(Find(a, "a"), 2u);
}

TEST(Cp932Test, ReplaceAndCompare) {
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllNoCase("&AMP;&amp;", "&amp;", "&"), "&&");
  EXPECT_TRUE(EqualsNoCase("Information", "INFORMATION"));
  EXPECT_FALSE(EqualsNoCase("Information ", "Information"));
  EXPECT_TRUE(BeginsWith("<p class", "<p "));
  EXPECT_FALSE(BeginsWith("<P class", "<p "));
}

TEST(Cp932Test, TrimAndCut) {
  EXPECT_EQ(Trim("\t\r\n a b \x01"), "a b");
  EXPECT_EQ(Trim(""), "");
  const std::string kanji = FromUtf8("東京都");  // 6 bytes
  EXPECT_EQ(CutBytes(kanji, 5), FromUtf8("東京"));
  EXPECT_EQ(CutBytes(kanji, 6), kanji);
  EXPECT_EQ(CutBytes("a" + kanji, 2), "a");
}

}  // namespace
}  // namespace zlv::cp932
