/*
 * Picks the prefecture to put in front of a CP932 address. Addresses that already carry a
 * prefecture ending are left alone. The text up to the first city marker is then matched as a
 * prefix of every city name, and the areas of those matches give the prefecture.
 */
#include "sim/address_rules.h"

#include <array>
#include <set>

#include "common/cp932.h"

namespace zlv::sim {

PrefectureCompletion CompletePrefecture(const ReferenceData& data, std::string_view a) {
  PrefectureCompletion result;
  if (a.size() < 8) return result;
  // A listed ending as the third two-byte character, or the last ending as the fourth, means a
  // prefecture is already written.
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
  // When the matches fall in several areas, ambiguous is set and the lowest area key is named.
  result.ambiguous = areas.size() > 1;
  result.prefecture = cp932::FromUtf8(data.AreaName(*areas.begin()));
  return result;
}

}  // namespace zlv::sim
