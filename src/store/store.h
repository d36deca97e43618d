// The local database (db/zlv_data.db, SQLite) and every statement the system issues.
// Texts cross this interface as CP932 byte strings; the file stores UTF-8.
// Every value is bound as a parameter. Failures throw StoreError with a clear message.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/rows.h"

struct sqlite3;

namespace zlv {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  // db/zlv_data.db under the program folder.
  static std::filesystem::path DatabasePath(const std::filesystem::path& programFolder);

  // Nothing is opened here: the connection opens with the first statement and stays open.
  explicit Store(std::filesystem::path databaseFile);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Creates the file with the empty schema (used by the database builder and tests).
  static void CreateSchema(const std::filesystem::path& databaseFile);

  std::vector<std::string> PrefectureList();                                     // 1
  std::vector<std::string> CityList(int areaKey);                                // 2
  void ClearOutputHistory();                                                     // 3
  std::vector<TargetRow> TargetsByPrefecture(const std::vector<int>& areaKeys);  // 4
  std::vector<TargetRow> TargetsByCity(int areaKey,
                                       const std::vector<std::string>& cityNames);  // 5
  // 6: prefecture of the first city whose name begins with cityPart; nullopt when none.
  std::optional<std::string> LookupAreaName(std::string_view cityPart);
  // Every prefecture with a city beginning with cityPart, in key order.
  std::vector<std::string> LookupAreaNames(std::string_view cityPart);
  bool ShopKnown(std::string_view shopId);   // 7
  void InsertShop(std::string_view shopId);  // 8
  void ClearPostalCodes();                   // 9
  std::vector<CityRow> AllCities();          // 10
  bool InsertPostalCode(int areaKey, int cityKey,
                        std::string_view postNum);  // 11; false if refused
  // Before the full rebuild empties T03_POST: a copy of its rows, for the cities the rebuild
  // cannot fill again. Lives in this connection until the next copy.
  void KeepEarlierPostalCodes();
  // Re-inserts one city's copied rows (AddressCheck included) in their earlier order; returns
  // how many.
  int RestoreEarlierPostalCodes(int areaKey, int cityKey);

  // The record of the run in progress or interrupted (tables of our own, created when first
  // needed, so that databases made before them serve too).
  // Replaces any earlier record: a new run begins.
  void StartRunRecord(const RunRecord& record);
  // One finished pair: the position, the listings read since the last call and the counts so
  // far, in one transaction.
  void RecordPairFinished(const RunPosition& position, const std::vector<std::string>& newListings,
                          const std::string& counts);
  std::optional<RunRecord> LoadRunRecord();
  void ClearRunRecord();

  void BeginTransaction();
  void Commit();
  void Rollback();

 private:
  sqlite3* Db();
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

}  // namespace zlv
