/*
 * Parses the first line of the address answer by cutting it at every comma and reading three
 * characters from index 1 of each trimmed piece as its key. A "dat" piece holding "failure" ends
 * the walk. An "add" piece holding regionName sets the current region. Each "pos" piece adds an
 * address made of the area code from the piece before it and the region plus sub-area name from
 * the piece after it.
 */
#include "portal/address_answer.h"

#include <optional>

#include "common/cp932.h"
#include "common/text_utils.h"
#include "portal/text_view.h"

namespace zlv {
namespace {

using cp932::Trim;

// The text after the first colon; false when there is none.
bool AfterColon(std::string_view text, std::string& rest) {
  const std::size_t colon = cp932::Find(text, ":");
  if (colon == cp932::npos) return false;
  rest = std::string(text.substr(colon + 1));
  return true;
}

std::string Unescaped(std::string_view text) {
  // Escapes are decoded first, then full-width characters are made half-width, then the text is
  // trimmed.
  return Trim(Unicommon::ToHalfWidth(Unicommon::DecodeUnicodeEscapes(text)));
}

// The region name carried as \u escapes; nullopt when the piece holds no escape at all.
std::optional<std::string> RegionName(const std::string& item) {
  const std::string trimmed = Trim(item);
  const std::size_t escape = cp932::Find(trimmed, "\\u");
  if (escape == cp932::npos) return std::nullopt;
  std::string text = trimmed.substr(escape);
  text = cp932::ReplaceAll(text, "\"", "");
  text = cp932::ReplaceAll(text, " ", "");
  return Unescaped(text);
}

std::string AreaCode(const std::string& item) {
  std::string value;
  // A second colon moves past one more key. For example, x:y:"0123" gives y:"0123", then "0123",
  // then 0123.
  if (!AfterColon(Trim(item), value)) return {};
  std::string second;
  if (AfterColon(value, second)) value = second;
  return Trim(cp932::ReplaceAll(value, "\"", ""));
}

std::string SubAreaName(const std::string& item) {
  static const std::string kNoChome = Sjis("丁目無し");
  std::string value;
  if (!AfterColon(Trim(item), value)) return {};
  value = Unescaped(cp932::ReplaceAll(value, "\"", ""));
  // The no-chome placeholder becomes empty, so the address is the region name alone.
  return value == kNoChome ? std::string() : value;
}

}  // namespace

AddressAnswer ParseAddressAnswer(std::string_view firstLine) {
  AddressAnswer answer;
  std::vector<std::string> items;
  Unicommon::SplitText(firstLine, ",", items);
  std::string regionName;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string trimmed = Trim(items[i]);
    const std::string key = Trim(Slice(trimmed, 1, 3));
    // Set for any of the three keys, even when the piece yields nothing.
    if (key == "dat" || key == "add" || key == "pos") answer.recognised = true;
    if (key == "dat") {
      if (cp932::Contains(items[i], "failure")) {
        answer.failed = true;
        answer.failedItem = i;
        break;
      }
    } else if (key == "add") {
      if (cp932::Contains(items[i], "regionName")) {
        if (auto region = RegionName(items[i])) regionName = std::move(*region);
      }
    } else if (key == "pos" && i >= 2 && i + 1 < items.size()) {
      std::string areaCode = AreaCode(items[i - 1]);
      if (areaCode.empty()) continue;
      // The region is the last one seen before this piece, and is empty when no "add" piece came
      // first.
      answer.addresses.push_back({i, std::move(areaCode), regionName + SubAreaName(items[i + 1])});
    }
  }
  return answer;
}

}  // namespace zlv
