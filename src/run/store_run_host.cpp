/*
 * Fills in the run host's database calls by passing each one to the Store held by reference. Run
 * counts become JSON through CountsToJson before they reach the store. Area names come from the
 * city part of an address.
 */
#include "run/store_run_host.h"

#include <algorithm>

#include "portal/address_completion.h"

namespace zlv {

// An empty key or name list returns no targets without querying the store. Any selection that is
// not a PrefectureSelection is read as a CitySelection.
std::vector<TargetRow> StoreRunHost::SelectTargets(const RunSelection& selection) {
  if (const auto* prefectures = std::get_if<PrefectureSelection>(&selection.areas)) {
    if (prefectures->keys.empty()) return {};
    return store_.TargetsByPrefecture(prefectures->keys);
  }
  const auto& cities = std::get<CitySelection>(selection.areas);
  if (cities.names.empty()) return {};
  return store_.TargetsByCity(cities.prefectureKey, cities.names);
}

bool StoreRunHost::CheckShopKnown(const std::string& shopId) { return store_.ShopKnown(shopId); }

void StoreRunHost::RecordShopWritten(const std::string& shopId, const RunCounts& counts) {
  store_.RecordShopWritten(shopId, CountsToJson(counts));
}

void StoreRunHost::RecordShopWithoutDetails(const std::string& shopId, const RunCounts& counts) {
  store_.RecordShopWithoutDetails(shopId, CountsToJson(counts));
}

// Returns empty when the address has no city part or the store knows no name for it. Otherwise the
// walked area's name wins if it is among the candidates, else the first candidate is used. With
// names {A, B}, walked B gives B and walked C gives A.
std::string StoreRunHost::LookupAreaName(const std::string& address,
                                         const std::string& walkedAreaName) {
  const std::string cityPart = CityPartOf(address);
  if (cityPart.empty()) return {};
  const std::vector<std::string> names = store_.LookupAreaNames(cityPart);
  if (names.empty()) return {};
  if (std::find(names.begin(), names.end(), walkedAreaName) != names.end()) return walkedAreaName;
  return names.front();
}

void StoreRunHost::RecordPairFinished(const RunPosition& position,
                                      const std::vector<std::string>& newListings,
                                      const RunCounts& counts, const FileMark& mark) {
  store_.RecordPairFinished(position, newListings, CountsToJson(counts), mark);
}

void StoreRunHost::RecordRunStopped(const RunCounts& counts) {
  store_.RecordRunStopped(CountsToJson(counts));
}

void StoreRunHost::ClearRunRecord() { store_.ClearRunRecord(); }

void StoreRunHost::NoteTemporary(const std::string& path) { store_.NoteTemporary(path); }

void StoreRunHost::TemporaryMade(const std::string& path, const FileStamp& identity) {
  store_.TemporaryMade(path, identity);
}

void StoreRunHost::ForgetTemporary(const std::string& path) { store_.ForgetTemporary(path); }

void StoreRunHost::RecordOutputPlaced(const FileStamp& stamp) { store_.RecordOutputPlaced(stamp); }

}  // namespace zlv
