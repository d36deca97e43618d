// Code page 932 (Shift-JIS) byte strings: the system's text inside.
// Positions are 0-based byte offsets; every search is code-page aware, so a match
// never starts on the trail byte of a double-byte character.
#pragma once

#include <string>
#include <string_view>

namespace zlv::cp932 {

class CarryTable;

inline constexpr std::size_t npos = std::string_view::npos;

// True for the first byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Byte length of the character starting at text[pos] (1 or 2; 1 for a lead byte at the end).
// Inline: every scan of a page's text steps by it.
inline std::size_t CharLength(std::string_view text, std::size_t pos) {
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// First occurrence of needle at or after from (from must be a character boundary); npos if
// none. An empty needle is never found.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0);
bool Contains(std::string_view text, std::string_view needle);
bool BeginsWith(std::string_view text, std::string_view prefix);

// Every non-overlapping occurrence, left to right; the scan resumes after each replacement.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same, with ASCII letters compared without regard to case.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);
// Equal when only ASCII letter case differs.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Leading and trailing bytes <= 0x20 removed (ascii::Trim, owned: no trail byte is that low).
std::string Trim(std::string_view text);

// At most maxBytes bytes, never splitting a double-byte character.
std::string_view CutBytes(std::string_view text, std::size_t maxBytes);

// One line of UTF-8 to CP932: characters CP932 cannot hold become "?"; a line that is not
// valid UTF-8 becomes empty. Windows-compatible for the characters Japanese pages carry.
std::string FromUtf8(std::string_view utf8);
// The same for the text of a listing or detail page: a character CP932 cannot hold is carried
// as the table's code for it ("?" when the table is full).
std::string FromUtf8(std::string_view utf8, CarryTable& carry);
// One code point to CP932; false when CP932 cannot hold it.
bool FromCodePoint(char32_t cp, std::string& out);
// CP932 to UTF-8 (screen, URLs, terminal); an invalid byte becomes "?".
std::string ToUtf8(std::string_view text);
// The same, a carried code given back as the character the table holds for it.
std::string ToUtf8(std::string_view text, const CarryTable& carry);
// The UTF-8 bytes of one code point (no check: the caller passes a valid one).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zlv::cp932

namespace zlv {
// Shorthand for CP932 constants written as UTF-8 literals in the source.
inline std::string Sjis(std::string_view utf8) { return cp932::FromUtf8(utf8); }
}  // namespace zlv
