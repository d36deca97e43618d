// The record of a run that can be resumed: T90_RUN (one row at most: a folder has one run at a
// time) and T91_RUN_LISTING (the listings the run has read).
#include <sqlite3.h>

#include "store/sqlite_statement.h"
#include "store/store.h"

namespace zlv {
namespace {

void EnsureRunTables(sqlite3* db) {
  ExecuteSql(db,
             "CREATE TABLE IF NOT EXISTS T90_RUN (ID INTEGER PRIMARY KEY CHECK (ID = 1), "
             "Selection TEXT NOT NULL, OutFile TEXT NOT NULL, KeepHistory INTEGER NOT NULL, "
             "StartedAt TEXT NOT NULL, PostNum TEXT, AreaKey INTEGER, CityKey INTEGER, "
             "Genre INTEGER, Counts TEXT NOT NULL)");
  ExecuteSql(db,
             "CREATE TABLE IF NOT EXISTS T91_RUN_LISTING (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
             "Path TEXT NOT NULL UNIQUE)");
}

// Runs body inside one transaction, rolled back when it throws.
template <typename Body>
void InTransaction(sqlite3* db, Body&& body) {
  ExecuteSql(db, "BEGIN IMMEDIATE");
  try {
    body();
    ExecuteSql(db, "COMMIT");
  } catch (...) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void InsertListings(sqlite3* db, const std::vector<std::string>& paths) {
  SqliteStatement insert(db, "INSERT OR IGNORE INTO T91_RUN_LISTING (Path) VALUES (?)");
  for (const std::string& path : paths) {
    insert.Bind(1, path);
    insert.Run();
    insert.Reset();
  }
}

}  // namespace

void Store::StartRunRecord(const RunRecord& record) {
  sqlite3* db = Db();
  EnsureRunTables(db);
  InTransaction(db, [&] {
    ExecuteSql(db, "DELETE FROM T90_RUN");
    ExecuteSql(db, "DELETE FROM T91_RUN_LISTING");
    SqliteStatement insert(db,
                           "INSERT INTO T90_RUN (ID, Selection, OutFile, KeepHistory, StartedAt, "
                           "Counts) VALUES (1, ?, ?, ?, ?, ?)");
    insert.Bind(1, record.selection);
    insert.Bind(2, record.outFile);
    insert.Bind(3, record.keepHistory ? 1 : 0);
    insert.Bind(4, record.startedAt);
    insert.Bind(5, record.counts);
    insert.Run();
    InsertListings(db, record.listingsRead);
  });
}

void Store::RecordPairFinished(const RunPosition& position,
                               const std::vector<std::string>& newListings,
                               const std::string& counts) {
  sqlite3* db = Db();
  EnsureRunTables(db);
  InTransaction(db, [&] {
    SqliteStatement update(db,
                           "UPDATE T90_RUN SET PostNum = ?, AreaKey = ?, CityKey = ?, Genre = ?, "
                           "Counts = ? WHERE ID = 1");
    update.Bind(1, position.postNum);
    update.Bind(2, position.areaKey);
    update.Bind(3, position.cityKey);
    update.Bind(4, position.genre);
    update.Bind(5, counts);
    update.Run();
    InsertListings(db, newListings);
  });
}

std::optional<RunRecord> Store::LoadRunRecord() {
  sqlite3* db = Db();
  EnsureRunTables(db);
  SqliteStatement query(db,
                        "SELECT Selection, OutFile, KeepHistory, StartedAt, PostNum, AreaKey, "
                        "CityKey, Genre, Counts, PostNum IS NULL FROM T90_RUN WHERE ID = 1");
  if (!query.Step()) return std::nullopt;
  RunRecord record;
  record.selection = query.ColumnText(0);
  record.outFile = query.ColumnText(1);
  record.keepHistory = query.ColumnInt(2) != 0;
  record.startedAt = query.ColumnText(3);
  if (query.ColumnInt(9) == 0) {
    record.position =
        RunPosition{query.ColumnText(4), query.ColumnInt(5), query.ColumnInt(6), query.ColumnInt(7)};
  }
  record.counts = query.ColumnText(8);
  SqliteStatement listings(db, "SELECT Path FROM T91_RUN_LISTING ORDER BY ID");
  while (listings.Step()) record.listingsRead.push_back(listings.ColumnText(0));
  return record;
}

void Store::ClearRunRecord() {
  sqlite3* db = Db();
  EnsureRunTables(db);
  InTransaction(db, [&] {
    ExecuteSql(db, "DELETE FROM T90_RUN");
    ExecuteSql(db, "DELETE FROM T91_RUN_LISTING");
  });
}

}  // namespace zlv
