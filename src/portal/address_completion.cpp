#include "portal/address_completion.h"

#include <array>

#include "common/cp932.h"

namespace zlv {
namespace {

// Prefecture names of three characters end in 都, 道, 府 or 県 (bytes 5-6), those of four
// characters in 県 (bytes 7-8).
bool StartsWithPrefecture(std::string_view address) {
  static const std::array<std::string, 4> kThirdChar = {Sjis("都"), Sjis("道"), Sjis("府"),
                                                        Sjis("県")};
  const std::string_view third = address.substr(4, 2);
  for (const std::string& c : kThirdChar) {
    if (third == c) return true;
  }
  return address.substr(6, 2) == kThirdChar[3];
}

}  // namespace

std::string CityPartOf(std::string_view address) {
  if (address.size() < 8 || StartsWithPrefecture(address)) return {};
  static const std::array<std::string, 5> kCityEnds = {Sjis("市"), Sjis("区"), Sjis("郡"),
                                                       Sjis("町"), Sjis("村")};
  for (const std::string& end : kCityEnds) {
    const std::size_t pos = cp932::Find(address, end);
    if (pos != cp932::npos) return std::string(address.substr(0, pos + end.size()));
  }
  return {};
}

}  // namespace zlv
