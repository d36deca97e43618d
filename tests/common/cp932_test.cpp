#include "common/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>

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
                      ConversionCase{"encoded surrogate", "\xED\xA0\x80", ""},
                      ConversionCase{"overlong three bytes", "a\xE0\x81\xBF", ""},
                      ConversionCase{"stray continuation byte", "\xE6\x9D\x41", ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The tables are made when the program is built; here every mapping of both directions is asked
// of iconv again, one code point and one code at a time, as the program once did on each start.
class Cp932TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    enc_ = iconv_open("CP932", "UTF-32LE");
    dec_ = iconv_open("UTF-32LE", "CP932");
    ASSERT_NE(enc_, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(dec_, reinterpret_cast<iconv_t>(-1));
  }
  void TearDown() override {
    if (enc_ != reinterpret_cast<iconv_t>(-1)) iconv_close(enc_);
    if (dec_ != reinterpret_cast<iconv_t>(-1)) iconv_close(dec_);
  }
  // What iconv makes of one code point: one or two bytes, or "" for none.
  std::string IconvEncode(char32_t cp) {
    std::uint32_t in = cp;
    char* inp = reinterpret_cast<char*>(&in);
    size_t inLeft = sizeof in;
    char out[8];
    char* outp = out;
    size_t outLeft = sizeof out;
    iconv(enc_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(enc_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return {};
    const size_t n = sizeof out - outLeft;
    return n == 1 || n == 2 ? std::string(out, n) : std::string();
  }
  // The one code point iconv makes of a double-byte code; 0 for none (or more than one).
  char32_t IconvDecode(unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char* inp = in;
    size_t inLeft = sizeof in;
    std::uint32_t out[2] = {};
    char* outp = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(dec_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(dec_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return 0;
    return outLeft == sizeof out - 4 ? out[0] : 0;
  }
  iconv_t enc_ = reinterpret_cast<iconv_t>(-1);
  iconv_t dec_ = reinterpret_cast<iconv_t>(-1);
};

TEST_F(Cp932TablesTest, EveryCodePointAsIconvEncodesIt) {
  // Windows' own mappings, where they differ from iconv's, are the cases of FromUtf8Test.
  const std::set<char32_t> windows = {0x301C, 0xFF5E, 0x2212, 0xFF0D, 0x2016,
                                      0x00A0, 0x00A2, 0x00A3, 0x00AC};
  int mapped = 0;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || windows.contains(cp)) continue;
    const std::string expected = IconvEncode(cp);
    std::string actual;
    ASSERT_EQ(FromCodePoint(cp, actual), !expected.empty())
        << std::hex << "U+" << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(actual, expected) << std::hex << "U+" << static_cast<std::uint32_t>(cp);
    mapped += !expected.empty();
  }
  EXPECT_GT(mapped, 7000);  // the JIS levels, NEC's and IBM's extensions
  std::string out;
  EXPECT_FALSE(FromCodePoint(0x1F600, out));
  EXPECT_EQ(out, "");
}

TEST_F(Cp932TablesTest, EveryDoubleByteCodeAsIconvDecodesIt) {
  int mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const char32_t cp =
          IconvDecode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      std::string expected = "?";
      if (cp != 0) {
        expected.clear();
        AppendUtf8(expected, cp);
      }
      const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(ToUtf8(std::string_view(code, 2)), expected) << std::hex << lead << trail;
      mapped += cp != 0;
    }
  }
  EXPECT_GT(mapped, 7000);
}

TEST(Cp932Test, FromUtf8TakesEveryCodePointAsFromCodePointDoes) {
  // Kana and kanji take a short path of their own; every code point, in the middle of text.
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8 = "a";
    AppendUtf8(utf8, cp);
    std::string expected = "a";
    if (!FromCodePoint(cp, expected)) expected += '?';
    ASSERT_EQ(FromUtf8(utf8 + "b"), expected + "b") << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(Cp932Test, FromUtf8KeepsRunsAndCharactersInOrder) {
  // ASCII runs around characters of one, two and no CP932 bytes, and a long run.
  const std::string run(5000, 'x');
  EXPECT_EQ(FromUtf8(run + "東ｶ\U0001F600" + run + "a"), run + "\x93\x8C\xB6?" + run + "a");
  EXPECT_EQ(FromUtf8(""), "");
  EXPECT_EQ(FromUtf8("東"), "\x93\x8C");
}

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
