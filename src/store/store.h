// The local database (db/zlv_data.db, SQLite) and every statement the system issues.
// Texts cross this interface as CP932 byte strings; the file stores UTF-8.
// Every value is bound as a parameter. Failures throw StoreError with a clear message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The sentence a user is told when the database refused (the library's words in brackets).
inline std::string DatabaseFailureText(const StoreError& e) {
  return std::string("データベースの処理に失敗しました（") + e.what() + "）";
}

// The database holds the reference data (some 2.5 MB) and one short row per shop written; a
// file of more than 2 GiB is not ours. Checked, with its kind, before SQLite opens it, and
// before the shipped copy is copied.
inline constexpr std::uintmax_t kMaxDatabaseBytes = 2ull * 1024 * 1024 * 1024;

class Store {
 public:
  // db/zlv_data.db under the program folder.
  static std::filesystem::path DatabasePath(const std::filesystem::path& programFolder);

  // Nothing is opened here: the connection opens with the first statement and stays open.
  explicit Store(std::filesystem::path databaseFile);
  ~Store();
  const std::filesystem::path& File() const { return file_; }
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
  // 6: every prefecture with a city beginning with cityPart, in key order (the first is the
  // lookup's answer).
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
  // A new run begins, in one transaction: the output history emptied when clearHistory, any
  // earlier record replaced by this one, then beforeCommit (the new file's rename), and the
  // commit last. When beforeCommit or a statement throws, nothing has changed.
  void StartRun(const RunRecord& record, bool clearHistory,
                const std::function<void()>& beforeCommit);
  // StartRun keeping the history, with nothing before the commit.
  void StartRunRecord(const RunRecord& record);
  // One finished pair: the position, the listings read since the last call, the counts so far
  // and where the output file stands, in one transaction.
  void RecordPairFinished(const RunPosition& position, const std::vector<std::string>& newListings,
                          const std::string& counts,
                          const std::optional<FileMark>& mark = std::nullopt);
  // A record is on the disk: its shop into the output history (once) and the counts with it,
  // in one transaction.
  void RecordShopWritten(std::string_view shopId, const std::string& counts);
  // A shop whose detail page failed, before its record is written: into the run's own list
  // (not the history) and the counts with it, in one transaction.
  void RecordShopWithoutDetails(std::string_view shopId, const std::string& counts);
  // Shops whose records a resume found in the file beyond its mark, into the history (once).
  void RecordShopsFound(const std::vector<std::string>& shopIds);
  // Shop IDs the history got after the given row ID (a file mark's historyMark), in order.
  std::vector<std::string> ShopsRecordedAfter(long long historyMark);
  // Shops kept out of the history as written without details after the given row ID (a file
  // mark's withoutDetailsMark), in order; and some of them forgotten (their records are not in
  // the file: the run is to collect them again).
  std::vector<std::string> ShopsWithoutDetailsAfter(long long mark);
  void ForgetShopsWithoutDetails(const std::vector<std::string>& shopIds);
  // The run stopped itself (cancel, failure): its counts are complete.
  void RecordRunStopped(const std::string& counts);
  std::optional<RunRecord> LoadRunRecord();
  void ClearRunRecord();
  // The workbook of the run in the record was written (put in place) and is now this file.
  void RecordOutputPlaced(const FileStamp& stamp);
  // Removes the output history's rows after the given row ID; how many went.
  int RemoveHistoryAfter(long long rowId);
  // Temporary files beside a target: noted before they are made, their identity once made,
  // forgotten once renamed or removed. Kept apart from the run's record, which a start
  // replaces.
  void NoteTemporary(const std::string& path);
  void TemporaryMade(const std::string& path, const FileStamp& identity);
  void ForgetTemporary(const std::string& path);
  std::vector<TemporaryRow> Temporaries();

  void BeginTransaction();
  void Commit();
  void Rollback();
  // Closes the connection; the next statement opens the file anew (after it was replaced).
  void Close();

 private:
  sqlite3* Db();
  // The run's tables exist with all their columns (checked once per connection).
  void EnsureRunTables();
  bool runTablesReady_ = false;
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

}  // namespace zlv
