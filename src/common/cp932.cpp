#include "common/cp932.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/ascii.h"
#include "common/carried_characters.h"

namespace zlv::cp932 {
namespace {

// Mappings where Windows' code page 932 differs from (or goes beyond) glibc's.
struct ExtraMapping {
  char32_t cp;
  std::uint16_t code;
};
constexpr ExtraMapping kWindowsMappings[] = {
    {0x301C, 0x8160}, {0xFF5E, 0x8160}, {0x2212, 0x817C}, {0xFF0D, 0x817C}, {0x2016, 0x8161},
    {0x00A0, 0x0020}, {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA},
};

// Both directions as tables built once from iconv: BMP code point -> CP932 code (0: none;
// single bytes are stored as themselves) and CP932 double-byte code -> code point (0: none).
struct Tables {
  std::vector<std::uint16_t> toCp932 = std::vector<std::uint16_t>(0x10000, 0);
  std::vector<char32_t> fromCp932 = std::vector<char32_t>(0x10000, 0);
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    iconv_t dec = iconv_open("UTF-32LE", "CP932");
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      std::uint32_t in = cp;
      char* inp = reinterpret_cast<char*>(&in);
      size_t inLeft = 4;
      unsigned char out[4];
      char* outp = reinterpret_cast<char*>(out);
      size_t outLeft = sizeof out;
      iconv(enc, nullptr, nullptr, nullptr, nullptr);
      if (iconv(enc, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
      size_t n = sizeof out - outLeft;
      if (n == 1) t.toCp932[cp] = out[0];
      if (n == 2) t.toCp932[cp] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        char* inp = reinterpret_cast<char*>(in);
        size_t inLeft = 2;
        std::uint32_t out = 0;
        char* outp = reinterpret_cast<char*>(&out);
        size_t outLeft = 4;
        iconv(dec, nullptr, nullptr, nullptr, nullptr);
        if (iconv(dec, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
        if (outLeft == 0) t.fromCp932[lead << 8 | trail] = out;
      }
    }
    iconv_close(enc);
    iconv_close(dec);
    for (const auto& m : kWindowsMappings) t.toCp932[m.cp] = m.code;
    return t;
  }();
  return tables;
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

void AppendCode(std::string& out, std::uint16_t code) {
  if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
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

std::size_t CharLength(std::string_view text, std::size_t pos) {
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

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
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return true;
  }
  if (cp >= 0x10000) return false;
  const std::uint16_t code = GetTables().toCp932[cp];
  if (code == 0) return false;
  AppendCode(out, code);
  return true;
}

namespace {

std::string Convert(std::string_view utf8, CarryTable* carry) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // ASCII runs are the bulk of every page and need no table.
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) return std::string();
    if (!FromCodePoint(cp, out) && !(carry && carry->Append(cp, out))) out.push_back('?');
    i += len;
  }
  return out;
}

std::string Restore(std::string_view text, const CarryTable* carry) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  const Tables& t = GetTables();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xA1 && c <= 0xDF) {
      AppendUtf8Bytes(out, 0xFF61 + (c - 0xA1));
    } else if (IsLeadByte(c) && i + 1 < text.size()) {
      const std::uint16_t code =
          static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
      char32_t cp = t.fromCp932[code];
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
