#include "common/character_references.h"

#include <algorithm>
#include <iterator>

#include "common/cp932.h"
#include "common/utf8_code_points.h"

namespace zlv {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

constexpr NamedReference kNamedReferences[] = {
#include "common/html_named_references.inc"
};

// The longest name of the list is 31 characters ("CounterClockwiseContourIntegral").
constexpr std::size_t kLongestName = 40;
// "&#x10FFFF;" and "&#1114111;" with a few leading zeros.
constexpr std::size_t kLongestNumber = 16;

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool IsNonCharacter(char32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

bool IsWanted(char32_t cp) {
  return cp <= 0x10FFFF && !IsControl(cp) && !(cp >= 0xD800 && cp <= 0xDFFF) && !IsNonCharacter(cp);
}

// The character as the page's own text would have brought it: through code page 932 when it
// holds it (so U+301C is ～ and a no-break space a space, as everywhere), else as it is.
void AppendCharacter(std::string& out, char32_t cp) {
  std::string inCp932;
  if (cp932::FromCodePoint(cp, inCp932)) {
    out += cp932::ToUtf8(inCp932);
  } else {
    cp932::AppendUtf8(out, cp);
  }
}

// The numeric reference whose digits start at text[at] (after "&#"); the position after its
// ";" or npos.
std::size_t ReadNumber(std::string_view text, std::size_t at, char32_t& cp) {
  bool hex = false;
  if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
    hex = true;
    ++at;
  }
  const std::size_t first = at;
  unsigned long long value = 0;
  for (; at < text.size() && at - first <= kLongestNumber; ++at) {
    const char c = text[at];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    if (value > 0x10FFFF) value = 0x110000;  // past the last code point, and no overflow
  }
  if (at == first || at >= text.size() || text[at] != ';') return std::string_view::npos;
  cp = static_cast<char32_t>(value);
  return at + 1;
}

const NamedReference* FindName(std::string_view name) {
  const auto* end = std::end(kNamedReferences);
  const auto* found = std::lower_bound(
      std::begin(kNamedReferences), end, name,
      [](const NamedReference& reference, std::string_view key) { return reference.name < key; });
  return found != end && found->name == name ? found : nullptr;
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t copied = 0;
  for (std::size_t amp = utf8.find('&'); amp != std::string_view::npos;
       amp = utf8.find('&', amp + 1)) {
    if (amp < copied) continue;
    std::size_t end = std::string_view::npos;
    std::string decoded;
    if (amp + 1 < utf8.size() && utf8[amp + 1] == '#') {
      char32_t cp = 0;
      end = ReadNumber(utf8, amp + 2, cp);
      if (end != std::string_view::npos && IsWanted(cp)) {
        AppendCharacter(decoded, cp);
      } else {
        end = std::string_view::npos;
      }
    } else {
      const std::size_t semicolon = utf8.substr(amp + 1, kLongestName + 1).find(';');
      if (semicolon != std::string_view::npos && semicolon > 0) {
        const NamedReference* reference = FindName(utf8.substr(amp + 1, semicolon));
        // A name that stands for a control character (&Tab;, &NewLine;) is left.
        if (reference && !IsControl(static_cast<unsigned char>(reference->text.front()))) {
          std::size_t length;
          const char32_t first = Utf8CodePointAt(reference->text, 0, length);
          if (length == reference->text.size()) {
            AppendCharacter(decoded, first);
          } else {
            decoded = reference->text;
          }
          end = amp + 1 + semicolon + 1;
        }
      }
    }
    if (end == std::string_view::npos) continue;
    out.append(utf8.substr(copied, amp - copied)).append(decoded);
    copied = end;
  }
  out.append(utf8.substr(copied));
  return out;
}

}  // namespace zlv
