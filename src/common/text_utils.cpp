#include "common/text_utils.h"

#include <array>

#include "common/cp932.h"

namespace Unicommon {
namespace {

using zlv::Sjis;
namespace cp932 = zlv::cp932;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Called only after IsHexDigit has accepted c, so anything that is neither a digit nor a-f is A-F.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Full-width forms of the half-width katakana block 0xA1-0xDF (U+FF61-U+FF9F).
constexpr std::array<char16_t, 63> kFullWidthKana = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜',
};
// The table is indexed by byte minus 0xA1, so 0xB6 (ｶ) gives index 21, カ.
constexpr unsigned char kVoicedMark = 0xDE;      // ﾞ
constexpr unsigned char kSemiVoicedMark = 0xDF;  // ﾟ

// The full-width code point of a half-width katakana byte combined with the sound mark that
// follows it, or 0 when the pair does not combine (as the Japanese locale's mapping does).
char16_t CombinedKana(unsigned char kana, unsigned char mark) {
  // In the full-width block the voiced form is the base plus one and the semi-voiced form the base
  // plus two: ﾊ gives ハ, ﾊﾞ gives バ and ﾊﾟ gives パ. ｳﾞ is the one voiced pair outside these runs
  // and is handled by its byte. The caller passes kana only in 0xA1-0xDF, so the table index stays
  // in range.
  const bool ka_to = kana >= 0xB6 && kana <= 0xC4;  // ｶ .. ﾄ
  const bool ha_ho = kana >= 0xCA && kana <= 0xCE;  // ﾊ .. ﾎ
  const char16_t base = kFullWidthKana[kana - 0xA1];
  if (mark == kVoicedMark) {
    if (kana == 0xB3) return u'ヴ';
    if (ka_to || ha_ho) return static_cast<char16_t>(base + 1);
  }
  if (mark == kSemiVoicedMark && ha_ho) return static_cast<char16_t>(base + 2);
  return 0;
}

// When cp has no CP932 form the source bytes are written instead, so no character is lost.
void AppendCodePoint(std::string& out, char32_t cp, std::string_view original) {
  if (!cp932::FromCodePoint(cp, out)) out.append(original);
}

}  // namespace

// Each pass copies the text before the next '<' and jumps past its '>'. Once a '<' has no later
// '>', or no '<' is left, the loop stops and the rest is copied unchanged: "a<b>c<d" gives "ac<d".
std::string StripTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('<', pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find('>', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    pos = close + 1;
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

// Leading or repeated delimiters add no empty pieces, and a trailing one ends the loop without
// adding one: "a,,b," cut at "," appends "a" and "b".
void SplitText(std::string_view text, std::string_view delimiter, std::vector<std::string>& list) {
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t hit = cp932::Find(text, delimiter, p);
    if (hit == cp932::npos) {
      list.emplace_back(text.substr(p));
      return;
    }
    if (hit > p) list.emplace_back(text.substr(p, hit - p));
    p = hit + delimiter.size();
  }
}

std::string ToHalfWidth(std::string_view text) {
  static const std::array<std::pair<std::string, std::string>, 16> kReplacements = {{
      {Sjis("　"), " "},
      {Sjis("－"), "-"},
      {Sjis("‐"), "-"},
      {"?", "-"},
      {Sjis("（"), "("},
      {Sjis("）"), ")"},
      {Sjis("１"), "1"},
      {Sjis("２"), "2"},
      {Sjis("３"), "3"},
      {Sjis("４"), "4"},
      {Sjis("５"), "5"},
      {Sjis("６"), "6"},
      {Sjis("７"), "7"},
      {Sjis("８"), "8"},
      {Sjis("９"), "9"},
      {Sjis("０"), "0"},
  }};
  std::string out(text);
  // The replacements run in table order, each over the result of the one before.
  for (const auto& [from, to] : kReplacements) out = cp932::ReplaceAll(out, from, to);
  return out;
}

std::string DecodeUnicodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A double-byte character is copied whole: its trail byte may be 0x5C, which is not a
    // backslash there.
    if (cp932::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    // Anything but a backslash followed by u or U is copied byte by byte.
    if (text[i] != '\\' || i + 1 >= text.size() || (text[i + 1] != 'u' && text[i + 1] != 'U')) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t digits = 0;
    char32_t unit = 0;
    while (digits < 4 && i + 2 + digits < text.size() && IsHexDigit(text[i + 2 + digits])) {
      unit = unit << 4 | HexValue(text[i + 2 + digits]);
      ++digits;
    }
    const std::string_view hex = text.substr(i + 2, digits);
    i += 2 + digits;
    if (digits == 0) continue;
    std::string converted;
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (!surrogate && cp932::FromCodePoint(unit, converted))
      converted = cp932::Trim(converted);
    else
      converted.clear();
    out.append(converted.empty() ? std::string(hex) : converted);
  }
  return out;
}

std::string ToFullWidth(std::string_view text) {
  std::string out;
  // Each single byte can become a two-byte character.
  out.reserve(text.size() * 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      AppendCodePoint(out, u'　', text.substr(i, 1));
      ++i;
    } else if (c >= 0x21 && c <= 0x7E) {
      AppendCodePoint(out, 0xFF01 + (c - 0x21), text.substr(i, 1));
      ++i;
    } else if (c >= 0xA1 && c <= 0xDF) {
      // At the end of the text 0 stands in for the next byte, and CombinedKana never combines it.
      const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (const char16_t combined = CombinedKana(c, next); combined != 0) {
        AppendCodePoint(out, combined, text.substr(i, 2));
        i += 2;
      } else {
        AppendCodePoint(out, kFullWidthKana[c - 0xA1], text.substr(i, 1));
        ++i;
      }
    } else {
      // Any other byte, such as a control byte or a double-byte character, is copied unchanged;
      // CharLength keeps the lead byte and trail byte together.
      const std::size_t len = cp932::CharLength(text, i);
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Letters, digits and the kKept punctuation pass through, and a space becomes '+'. Every other
// byte, including each byte of a multi-byte character, becomes %XX: "é" (C3 A9) gives %C3%A9, and
// "/" gives %2F.
std::string UrlEncode(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "!$'()*-.@_";
  std::string out;
  out.reserve(utf8.size() * 3);
  for (const char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        kKept.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace Unicommon
