/*
 * Turns a shop's address into the text sent to the postal-code service and reads the code back
 * from that service's answer. The query side rewrites kanji chome numbers to full-width digits,
 * makes the whole address full-width and cuts it at its first digit; the answer side takes the
 * text of the first ZipCode element and puts the postal mark before it.
 */
#include "portal/postal_lookup.h"

#include <array>
#include <utility>

#include "common/cp932.h"
#include "common/text_utils.h"

namespace zlv {
namespace {

std::string NormaliseChome(std::string_view address) {
  static const auto kChome = [] {
    std::array<std::pair<std::string, std::string>, 9> table;
    const char* kanji[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
    const char* digits[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
    for (std::size_t i = 0; i < table.size(); ++i)
      table[i] = {Sjis(std::string(kanji[i]) + "丁目"), Sjis(std::string(digits[i]) + "丁目")};
    return table;
  }();
  std::string out(address);
  // Each of the nine replacements runs over the whole text in turn, so 三丁目 becomes ３丁目 and the
  // digit test below stops at it.
  for (const auto& [from, to] : kChome) out = cp932::ReplaceAll(out, from, to);
  return out;
}

// Full-width ０ to ９ are 82 4F to 82 58 in CP932.
bool IsFullWidthDigit(unsigned char lead, unsigned char trail) {
  return lead == 0x82 && trail >= 0x4F && trail <= 0x58;
}

}  // namespace

std::optional<std::string> PostalQueryText(std::string_view address) {
  if (address.size() <= 10) return std::nullopt;
  const std::string full = Unicommon::ToFullWidth(NormaliseChome(address));
  // Two bytes at a time: after the full-width mapping every character is double-byte.
  for (std::size_t i = 0; i + 1 < full.size(); i += 2) {
    // Because every character is two bytes here, i always lands on a lead byte; an odd last byte
    // is never looked at.
    if (IsFullWidthDigit(static_cast<unsigned char>(full[i]),
                         static_cast<unsigned char>(full[i + 1])))
      return full.substr(0, i);
  }
  return std::nullopt;
}

std::string PostalCodeFromAnswer(std::string_view firstLine) {
  static const std::string kPostalMark = Sjis("〒");
  const std::string line = cp932::Trim(firstLine);
  const std::size_t element = cp932::Find(line, "<ZipCode");
  if (element == cp932::npos) return {};
  const std::string_view text = std::string_view(line).substr(element);
  const std::size_t slash = cp932::Find(text, "/");
  if (slash == cp932::npos) return {};
  // The character before the "/" is the "<" of the closing tag.
  const std::string code = Unicommon::StripTags(text.substr(0, slash - 1));
  return kPostalMark + cp932::Trim(code);
}

}  // namespace zlv
