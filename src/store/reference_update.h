// The reference tables (T01_AREA prefectures, T02_CITY cities, T03_POST postal codes) of a
// program folder's database replaced by those of a newer database, keeping everything that is
// the user's: the output history T00_DATA and the run tables T90..T92.
//
// The data version is the database's PRAGMA user_version, stamped by the database builder from
// the reference-data package's version: major * 10000 + minor * 100 + patch (1.2.3 -> 10203),
// 0 for a database made before versions were stamped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zlv {

// "1.2.3" -> 10203; nullopt unless three numbers 0-99 joined by dots (a suffix such as
// "-beta.1" is refused too: a pre-release has no place between two releases).
std::optional<int> DataVersionOf(const std::string& packageVersion);

// The data version of a database, opened read-only. Throws StoreError when it cannot be read.
int ReadDataVersion(const std::filesystem::path& databaseFile);

struct ReferenceTableChange {
  std::string table;  // T01_AREA, T02_CITY, T03_POST
  long long before = 0;
  long long after = 0;
  long long added = 0;    // rows only the source has
  long long removed = 0;  // rows only the folder's database has
  long long changed = 0;  // same key, another name (not for T03_POST, which has no key)
};

struct ReferenceUpdate {
  enum class Outcome {
    kUpdated,
    kAlreadyCurrent,  // same version and the same rows: nothing written
    kRunRecorded,     // an interrupted run is recorded: nothing written
    kOlder,           // the source's data version is older and that was not allowed: nothing
                      // written
  };
  Outcome outcome = Outcome::kUpdated;
  int fromVersion = 0;
  int toVersion = 0;
  std::vector<ReferenceTableChange> tables;
};

// The largest source read: the shipped database is about 2.5 MB; the source is read into memory
// whole, so that what is checked is what is copied and no FIFO, lock or journal of its own
// comes into play.
inline constexpr std::uintmax_t kMaxReferenceSourceBytes = 256ull * 1024 * 1024;

// SQLite virtual machine steps one update may take over both databases: the shipped data takes
// about 8 million, this is over a hundred times that (seconds); a source built to keep SQLite
// busy (a huge table, a costly expression) is stopped here instead of holding the folder.
inline constexpr long long kReferenceUpdateWorkLimit = 1'000'000'000;

struct ReferenceUpdateOptions {
  bool allowOlder = false;  // take a source whose data version is older than the database's
  long long workLimit = kReferenceUpdateWorkLimit;
};

// Replaces the reference tables of database with those of source in one transaction and sets
// database's data version to source's. source is read once, through the shared check of the
// files we read, and never written. Refused with a StoreError (nothing changed), naming the
// file: a source that is missing, not a regular file or too large, the database itself, not an
// SQLite database, holding a view or a trigger, without the three plain tables (or with an
// empty one), with a row that is not sound (naming the table and the first such row), or one
// that takes more than options.workLimit steps. The caller holds the program folder's lock.
ReferenceUpdate UpdateReferenceData(const std::filesystem::path& database,
                                    const std::filesystem::path& source,
                                    const ReferenceUpdateOptions& options = {});

// The change of one table as the user reads it (UTF-8), e.g.
// "市区町村 (T02_CITY): 1,892 → 1,893 件（追加 1、削除 0、変更 1）".
std::string DescribeTableChange(const ReferenceTableChange& change);

}  // namespace zlv
