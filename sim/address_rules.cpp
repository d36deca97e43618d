#include "sim/address_rules.h"

#include <array>
#include <set>

#include "common/cp932.h"

namespace zlv::sim {
namespace {

// Full-width katakana for U+FF61..U+FF9F (half-width punctuation and katakana).
constexpr std::array<char16_t, 63> kKanaFull = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};

bool Voiceable(char16_t c) {
  return (c >= u'カ' && c <= u'ト') || (c >= u'ハ' && c <= u'ホ') || c == u'ウ';
}

}  // namespace

std::string FullWidth(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = cp932::CharLength(text, i);
    if (len == 2) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    char32_t full = 0;
    if (c == 0x20) {
      full = 0x3000;
    } else if (c >= 0x21 && c <= 0x7E) {
      full = 0xFF01 + (c - 0x21);
    } else if (c >= 0xA1 && c <= 0xDF) {
      full = kKanaFull[c - 0xA1];
      unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (next == 0xDE && Voiceable(static_cast<char16_t>(full))) {
        full = full == u'ウ' ? U'ヴ' : full + 1;
        ++i;
      } else if (next == 0xDF && full >= u'ハ' && full <= u'ホ') {
        full += 2;
        ++i;
      }
    }
    std::string mapped;
    if (full != 0 && cp932::FromCodePoint(full, mapped)) {
      out += mapped;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

PrefectureCompletion CompletePrefecture(const ReferenceData& data, std::string_view a) {
  PrefectureCompletion result;
  if (a.size() < 8) return result;
  static const std::array<std::string, 4> kEnds = {Sjis("都"), Sjis("道"), Sjis("府"), Sjis("県")};
  for (const std::string& end : kEnds) {
    if (a.substr(4, 2) == end) return result;
  }
  if (a.substr(6, 2) == kEnds[3]) return result;

  std::string_view cityPart;
  for (const char* marker : {"市", "区", "郡", "町", "村"}) {
    std::string m = Sjis(marker);
    std::size_t pos = cp932::Find(a, m);
    if (pos != cp932::npos) {
      cityPart = a.substr(0, pos + m.size());
      break;
    }
  }
  if (cityPart.empty()) return result;

  std::set<int> areas;
  const auto& names = data.cityNamesCp932();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].compare(0, cityPart.size(), cityPart) == 0) areas.insert(data.cities()[i].areaKey);
  }
  if (areas.empty()) return result;
  result.ambiguous = areas.size() > 1;
  result.prefecture = cp932::FromUtf8(data.AreaName(*areas.begin()));
  return result;
}

std::optional<std::string> PostalQuery(std::string_view address) {
  if (address.size() <= 10) return std::nullopt;
  static const char* kKanji[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* kDigits[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
  std::string text(address);
  for (int n = 0; n < 9; ++n) {
    text = cp932::ReplaceAll(text, Sjis(std::string(kKanji[n]) + "丁目"),
                             Sjis(std::string(kDigits[n]) + "丁目"));
  }
  text = FullWidth(text);
  static const std::string zero = Sjis("０");
  static const std::string nine = Sjis("９");
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    std::string_view pair = std::string_view(text).substr(i, 2);
    if (pair >= zero && pair <= nine) return cp932::ToUtf8(text.substr(0, i));
  }
  return std::nullopt;
}

}  // namespace zlv::sim
