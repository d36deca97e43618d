#include "common/cp932.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/ascii.h"
#include "common/carried_characters.h"

namespace zlv::cp932 {
namespace {

// One mapping of either direction: code point and CP932 code (a single byte as itself).
struct CodePair {
  char32_t cp;
  std::uint16_t code;
};

// iconv's mappings, asked one code point and one code at a time when the program was built.
#include "common/cp932_iconv_pairs.inc"

// Mappings where Windows' code page 932 differs from (or goes beyond) glibc's.
constexpr CodePair kWindowsMappings[] = {
    {0x301C, 0x8160}, {0xFF5E, 0x8160}, {0x2212, 0x817C}, {0xFF0D, 0x817C}, {0x2016, 0x8161},
    {0x00A0, 0x0020}, {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA},
};

// Both directions as flat tables in the program's read-only data: BMP code point -> CP932
// code (0: none) and CP932 double-byte code -> code point (0: none). Made by the compiler, so
// a lookup is one load and nothing is set up at run time.
struct Tables {
  std::array<std::uint16_t, 0x10000> toCp932{};
  std::array<char32_t, 0x10000> fromCp932{};
};

constexpr Tables MakeTables() {
  Tables t;
  for (const CodePair& p : kIconvEncoding) t.toCp932[p.cp] = p.code;
  for (const CodePair& p : kWindowsMappings) t.toCp932[p.cp] = p.code;
  for (const CodePair& p : kIconvDecoding) t.fromCp932[p.code] = p.cp;
  return t;
}

constexpr Tables kTables = MakeTables();

// The CP932 bytes of a code point at out (room for two); 0 when CP932 cannot hold it.
inline std::size_t EncodeInto(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp >= 0x10000) return 0;
  const std::uint16_t code = kTables.toCp932[cp];
  if (code == 0) return 0;
  if (code <= 0xFF) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}

bool AsciiEqualNoCase(unsigned char a, unsigned char b) {
  return ascii::ToLower(a) == ascii::ToLower(b);
}

template <typename Eq>
std::size_t FindWith(std::string_view text, std::string_view needle, std::size_t from, Eq eq) {
  if (needle.empty() || needle.size() > text.size()) return npos;
  const std::size_t last = text.size() - needle.size();
  for (std::size_t i = from; i <= last; i += CharLength(text, i)) {
    std::size_t j = 0;
    while (j < needle.size() &&
           eq(static_cast<unsigned char>(text[i + j]), static_cast<unsigned char>(needle[j])))
      ++j;
    if (j == needle.size()) return i;
  }
  return npos;
}

template <typename Eq>
std::string ReplaceWith(std::string_view text, std::string_view from, std::string_view to, Eq eq) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = FindWith(text, from, pos, eq);
    if (hit == npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

void AppendUtf8Bytes(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid (overlong,
// surrogate, beyond U+10FFFF, truncated).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = b(0);
  std::size_t len;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from) {
  return FindWith(text, needle, from, [](unsigned char a, unsigned char b) { return a == b; });
}

bool Contains(std::string_view text, std::string_view needle) { return Find(text, needle) != npos; }

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceWith(text, from, to, [](unsigned char a, unsigned char b) { return a == b; });
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceWith(text, from, to, AsciiEqualNoCase);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Trail bytes of double-byte characters may be ASCII letters: compare them exactly.
    if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (!AsciiEqualNoCase(static_cast<unsigned char>(a[i]), static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string Trim(std::string_view text) { return std::string(ascii::Trim(text)); }

std::string_view CutBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = CharLength(text, pos);
    if (pos + len > maxBytes) break;
    pos += len;
  }
  return text.substr(0, pos);
}

bool FromCodePoint(char32_t cp, std::string& out) {
  char bytes[2];
  const std::size_t n = EncodeInto(cp, bytes);
  out.append(bytes, n);
  return n != 0;
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::string Convert(std::string_view utf8, CarryTable* carry) {
  // No character grows: ASCII stays one byte and every longer sequence becomes at most two,
  // so the output is written in place into room for the input and cut to length at the end.
  std::string out(utf8.size(), '\0');
  char* const begin = out.data();
  char* to = begin;
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = data[i];
    // ASCII (the markup) needs no table: eight bytes at a time while all eight are ASCII.
    if (c < 0x80) {
      std::uint64_t eight;
      while (i + 8 <= size && (std::memcpy(&eight, data + i, 8), (eight & kHighBits) == 0)) {
        std::memcpy(to, &eight, 8);
        to += 8;
        i += 8;
      }
      while (i < size && data[i] < 0x80) *to++ = static_cast<char>(data[i++]);
      continue;
    }
    // Kana and kanji come in runs, three bytes each and nearly all with a two-byte CP932 code:
    // converted here one after the other. E0 and ED (where overlong forms and surrogates hide)
    // and every other case go the long way below.
    while (i + 2 < size) {
      const unsigned lead = data[i];
      std::uint16_t tail;
      std::memcpy(&tail, data + i + 1, 2);
      if (lead - 0xE1u > 0xEu || lead == 0xED || (tail & 0xC0C0) != 0x8080) break;
      const std::uint16_t code =
          kTables.toCp932[(lead & 0x0F) << 12 | (data[i + 1] & 0x3F) << 6 | (data[i + 2] & 0x3F)];
      if (code <= 0xFF) break;
      to[0] = static_cast<char>(code >> 8);
      to[1] = static_cast<char>(code & 0xFF);
      to += 2;
      i += 3;
    }
    if (i == size || data[i] < 0x80) continue;
    char32_t cp;
    const std::size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) return std::string();
    std::size_t n = EncodeInto(cp, to);
    if (n == 0 && carry) {
      std::string code;
      if (carry->Append(cp, code) && code.size() <= len) {
        std::memcpy(to, code.data(), code.size());
        n = code.size();
      }
    }
    if (n == 0) {
      *to = '?';
      n = 1;
    }
    to += n;
    i += len;
  }
  out.resize(static_cast<std::size_t>(to - begin));
  return out;
}

std::string Restore(std::string_view text, const CarryTable* carry) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xA1 && c <= 0xDF) {
      AppendUtf8Bytes(out, 0xFF61 + (c - 0xA1));
    } else if (IsLeadByte(c) && i + 1 < text.size()) {
      const std::uint16_t code =
          static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
      char32_t cp = kTables.fromCp932[code];
      if (cp == 0 && carry) cp = carry->CodePointOf(code);
      if (cp != 0) {
        AppendUtf8Bytes(out, cp);
      } else {
        out.push_back('?');
      }
      ++i;
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace

std::string FromUtf8(std::string_view utf8) { return Convert(utf8, nullptr); }

std::string FromUtf8(std::string_view utf8, CarryTable& carry) { return Convert(utf8, &carry); }

std::string ToUtf8(std::string_view text) { return Restore(text, nullptr); }

std::string ToUtf8(std::string_view text, const CarryTable& carry) { return Restore(text, &carry); }

void AppendUtf8(std::string& out, char32_t cp) { AppendUtf8Bytes(out, cp); }

}  // namespace zlv::cp932
