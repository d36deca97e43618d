#include "sim/towns.h"

#include <array>
#include <string_view>

namespace zlv::sim {
namespace {

constexpr std::array<std::string_view, 10> kLeads = {"",   "東", "西", "南", "北",
                                                     "上", "下", "中", "新", "元"};
constexpr std::array<std::string_view, 40> kCores = {
    "青葉", "旭",   "泉",   "稲荷", "梅田", "大山", "岡本", "柏木",   "春日",   "北原",
    "栄",   "桜木", "清水", "白山", "末広", "高砂", "竹林", "千歳",   "寺前",   "常盤",
    "中島", "錦",   "野田", "橋本", "花園", "日吉", "平和", "富士見", "松が丘", "宮前",
    "美園", "本郷", "八幡", "柳原", "山手", "弥生", "吉野", "若松",   "和田",   "緑ケ丘"};
constexpr std::array<std::string_view, 6> kTails = {"", "町", "台", "丘", "原", "通"};
constexpr std::size_t kCombos = kLeads.size() * kCores.size() * kTails.size();  // 2400
// Coprime to kCombos, so that consecutive ranks spread over the whole table.
constexpr std::size_t kStride = 1001;

}  // namespace

std::string TownName(std::size_t rank, std::uint64_t cityHash) {
  std::size_t n = (rank % kCombos * kStride + cityHash % kCombos) % kCombos;
  std::string name;
  name += kLeads[n % kLeads.size()];
  n /= kLeads.size();
  name += kCores[n % kCores.size()];
  n /= kCores.size();
  name += kTails[n % kTails.size()];
  // Beyond the table a city's later rows become "new fields" of the earlier names.
  for (std::size_t extra = rank / kCombos; extra > 0; --extra) name += "新田";
  return name;
}

}  // namespace zlv::sim
