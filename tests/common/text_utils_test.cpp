/*
 * Tests the CP932 text helpers against a table of examples. Each TextCase names a function, and
 * Apply converts the UTF-8 input to CP932 with Sjis, calls the named function and returns its
 * result. The parameterized test converts the expected text the same way before it compares.
 * UrlEncode is the exception on both sides: it gets the UTF-8 input and is compared with the
 * expected text as written. SplitText has its own tests because it appends to a caller's vector
 * instead of returning a string.
 */
#include "common/text_utils.h"

#include <gtest/gtest.h>

#include "common/cp932.h"

namespace Unicommon {
namespace {

using zlv::Sjis;

// One row per example: the function, its CP932 input (written as UTF-8) and the result.
struct TextCase {
  const char* function;
  std::string input;
  std::string expected;
};

// An unknown function name records a non-fatal failure and returns an empty string, so a misspelt
// row marks the test failed instead of passing unnoticed.
std::string Apply(const TextCase& c) {
  const std::string in = Sjis(c.input);
  const std::string_view f = c.function;
  if (f == "StripTags") return StripTags(in);
  if (f == "ToHalfWidth") return ToHalfWidth(in);
  if (f == "DecodeUnicodeEscapes") return DecodeUnicodeEscapes(in);
  if (f == "ToFullWidth") return ToFullWidth(in);
  if (f == "UrlEncode") return UrlEncode(c.input);  // takes UTF-8 bytes
  ADD_FAILURE() << "unknown function " << f;
  return {};
}

class TextUtilsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextUtilsTest, GivesTheExpectedText) {
  const TextCase& c = GetParam();
  // The expected text goes through Sjis like the input, except for UrlEncode, whose expected
  // output is percent-encoded UTF-8: "東京 1" gives "%E6%9D%B1%E4%BA%AC+1".
  const std::string expected =
      std::string_view(c.function) == "UrlEncode" ? c.expected : Sjis(c.expected);
  EXPECT_EQ(Apply(c), expected) << c.function << "(" << c.input << ")";
}

// The name generator joins the function name and the row index, so the second row is named
// "StripTags1" and a failure's name shows which function and row broke.
INSTANTIATE_TEST_SUITE_P(
    Examples, TextUtilsTest,
    ::testing::Values(
        TextCase{"StripTags", "", ""}, TextCase{"StripTags", "a<b>c</b>d", "acd"},
        TextCase{"StripTags", "a<b", "a<b"}, TextCase{"StripTags", "<<a>>", ">"},
        TextCase{"StripTags", "<div class=\"zip\">〒060-0000</div>", "〒060-0000"},
        TextCase{"ToHalfWidth", "（０３）１２３４－５６７８", "(03)1234-5678"},
        TextCase{"ToHalfWidth", "Ａ", "Ａ"}, TextCase{"ToHalfWidth", "a?b", "a-b"},
        TextCase{"ToHalfWidth", "丸の内　１‐２", "丸の内 1-2"}, TextCase{"ToHalfWidth", "？", "？"},
        TextCase{"DecodeUnicodeEscapes", "", ""},
        TextCase{"DecodeUnicodeEscapes", "plain text", "plain text"},
        TextCase{"DecodeUnicodeEscapes", "\\u6771\\u4EAC", "東京"},
        TextCase{"DecodeUnicodeEscapes", "\\u4E38\\u306E\\u51851", "丸の内1"},
        TextCase{"DecodeUnicodeEscapes", "\\ud83d\\ude00", "d83dde00"},
        TextCase{"DecodeUnicodeEscapes", "\\u0020", "0020"},
        TextCase{"DecodeUnicodeEscapes", "\\U3042", "あ"},
        TextCase{"DecodeUnicodeEscapes", "ab\\u", "ab"},
        TextCase{"DecodeUnicodeEscapes", "\\u30", "0"},
        TextCase{"DecodeUnicodeEscapes", "\\uxyz", "xyz"},
        TextCase{"DecodeUnicodeEscapes", "\\u0000", "0000"},
        TextCase{"DecodeUnicodeEscapes", "表u3042ソu0041", "表u3042ソu0041"},
        TextCase{"DecodeUnicodeEscapes", "表\\u3042", "表あ"},
        TextCase{"ToFullWidth", "ab 1", "ａｂ　１"}, TextCase{"ToFullWidth", "ｶ", "カ"},
        TextCase{"ToFullWidth", "ｶﾞﾊﾟｳﾞﾝﾞ", "ガパヴン゛"},
        TextCase{"ToFullWidth", "東京1-2", "東京１－２"}, TextCase{"ToFullWidth", "", ""},
        TextCase{"UrlEncode", "a b", "a+b"}, TextCase{"UrlEncode", "a&b=c", "a%26b%3Dc"},
        TextCase{"UrlEncode", "~", "%7E"}, TextCase{"UrlEncode", "東京 1", "%E6%9D%B1%E4%BA%AC+1"},
        TextCase{"UrlEncode", "!$'()*-.@_/?%+", "!$'()*-.@_%2F%3F%25%2B"}),
    [](const auto& info) { return std::string(info.param.function) + std::to_string(info.index); });

// The results show the rules: pieces are appended after what the vector already holds ("x" stays
// first), and empty pieces from adjacent or trailing separators are skipped. An empty or
// separator-only text adds nothing, an empty separator keeps the whole text, and a separator may
// be several characters long.
TEST(SplitTextTest, DropsEmptyPiecesAndAppends) {
  std::vector<std::string> list{"x"};
  SplitText("a,,b,", ",", list);
  EXPECT_EQ(list, (std::vector<std::string>{"x", "a", "b"}));

  std::vector<std::string> none;
  SplitText(",", ",", none);
  SplitText("", ",", none);
  EXPECT_TRUE(none.empty());

  std::vector<std::string> whole;
  SplitText("abc", "", whole);
  EXPECT_EQ(whole, (std::vector<std::string>{"abc"}));

  std::vector<std::string> multi;
  SplitText("a<>b<><>c", "<>", multi);
  EXPECT_EQ(multi, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SplitTextTest, NeverCutsInsideADoubleByteCharacter) {
  // The trail byte of "ソ" (83 5C) is a backslash.
  std::vector<std::string> list;
  // A byte-by-byte search would split inside "ソ" at its trail byte, so the expected result has one
  // cut, at the real backslash.
  SplitText(Sjis("ソ\\a"), "\\", list);
  EXPECT_EQ(list, (std::vector<std::string>{Sjis("ソ"), "a"}));
}

}  // namespace
}  // namespace Unicommon
