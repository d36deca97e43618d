/*
 * StoreRunHost answers a run's questions from the store: the target lines for a selection, whether
 * a shop is new, and an address's area name.
 */
#include "scrape/store_run_host.h"

#include "scrape/address_completion.h"

namespace zlv {

std::vector<std::string> StoreRunHost::SelectTargets(const RunSelection& selection) {
  std::vector<TargetRow> rows;
  // A positive areaMode is passed as the first key TargetsByCity takes; an empty key or name list
  // yields no lines.
  if (selection.areaMode <= 0) {
    if (!selection.prefectureKeys.empty())
      rows = store_.TargetsByPrefecture(selection.prefectureKeys);
  } else if (!selection.cityNames.empty()) {
    rows = store_.TargetsByCity(selection.areaMode, selection.cityNames);
  }
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const TargetRow& row : rows)
    lines.push_back(row.postNum + "," + row.areaName + row.cityName);
  return lines;
}

bool StoreRunHost::CheckShopKnown(const std::string& shopId) {
  // A new shop is inserted at once, so a second sighting reports it known; false means new.
  if (store_.ShopKnown(shopId)) return true;
  store_.InsertShop(shopId);
  return false;
}

std::string StoreRunHost::LookupAreaName(const std::string& address) {
  const std::string cityPart = CityPartOf(address);
  // An address with no city part gets an empty name without a query.
  if (cityPart.empty()) return {};
  return store_.LookupAreaName(cityPart).value_or(std::string());
}

}  // namespace zlv
