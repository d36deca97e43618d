// The record of a run that can be resumed: T90_RUN (one row at most: a folder has one run at a
// time) and T91_RUN_LISTING (the listings the run has read).
#include <sqlite3.h>

#include "common/cp932.h"
#include "store/sqlite_statement.h"
#include "store/store.h"

namespace zlv {
namespace {

// Columns added after the table's first version: a database made before them gets them on
// first use, empty, and its record reads as one without a file mark.
constexpr const char* kLaterColumns[][2] = {{"FileLength", "INTEGER"},
                                            {"FileDevice", "INTEGER"},
                                            {"FileInode", "INTEGER"},
                                            {"FileDigest", "TEXT"},
                                            {"MarkedAt", "TEXT"},
                                            {"LatestCounts", "TEXT"},
                                            {"LatestCountsExact", "INTEGER NOT NULL DEFAULT 0"},
                                            {"HistoryMark", "INTEGER"},
                                            {"Format", "TEXT"},
                                            {"Journal", "TEXT"},
                                            {"WorkbookDevice", "INTEGER"},
                                            {"WorkbookInode", "INTEGER"},
                                            {"WorkbookSize", "INTEGER"},
                                            {"WorkbookModified", "INTEGER"},
                                            {"HistoryStart", "INTEGER"},
                                            {"WithoutDetailsMark", "INTEGER"}};

bool HasColumn(sqlite3* db, std::string_view table, std::string_view column) {
  SqliteStatement info(db, "SELECT name FROM pragma_table_info(?)");
  info.Bind(1, table);
  while (info.Step()) {
    if (info.ColumnText(0) == column) return true;
  }
  return false;
}

// Every CREATE uses IF NOT EXISTS, so calling this again costs nothing and changes nothing. The
// CHECK (ID = 1) allows T90_RUN one row at most. AUTOINCREMENT gives T91 and T92 IDs that follow
// insertion order and are not reused after a delete, so an ID mark taken before a clear stays
// below every later row.
void EnsureRunTables(sqlite3* db) {
  ExecuteSql(db,
             "CREATE TABLE IF NOT EXISTS T90_RUN (ID INTEGER PRIMARY KEY CHECK (ID = 1), "
             "Selection TEXT NOT NULL, OutFile TEXT NOT NULL, KeepHistory INTEGER NOT NULL, "
             "StartedAt TEXT NOT NULL, PostNum TEXT, AreaKey INTEGER, CityKey INTEGER, "
             "Genre INTEGER, Counts TEXT NOT NULL)");
  ExecuteSql(db,
             "CREATE TABLE IF NOT EXISTS T91_RUN_LISTING (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
             "Path TEXT NOT NULL UNIQUE)");
  ExecuteSql(db,
             "CREATE TABLE IF NOT EXISTS T92_RUN_WITHOUT_DETAILS (ID INTEGER PRIMARY KEY "
             "AUTOINCREMENT, ShopID TEXT NOT NULL UNIQUE)");
  ExecuteSql(db,
             "CREATE TABLE IF NOT EXISTS T93_RUN_TEMPORARY (Path TEXT PRIMARY KEY, "
             "Device INTEGER, Inode INTEGER)");
  // Adds each later column the table lacks, in the array's order. Rows already present get NULL,
  // or the declared default: 0 for LatestCountsExact, whose NOT NULL needs that default. The names
  // and types come only from the constant table above.
  for (const auto& [name, type] : kLaterColumns) {
    if (!HasColumn(db, "T90_RUN", name))
      ExecuteSql(db, std::string("ALTER TABLE T90_RUN ADD COLUMN ") + name + " " + type);
  }
}

// Runs body inside one transaction, rolled back when it throws.
template <typename Body>
void InTransaction(sqlite3* db, Body&& body) {
  // IMMEDIATE takes the write lock at the start, so a database held by another writer fails here,
  // before body has changed anything.
  ExecuteSql(db, "BEGIN IMMEDIATE");
  try {
    body();
    ExecuteSql(db, "COMMIT");
  } catch (...) {
    // A failed statement or COMMIT may already have ended the transaction. The ROLLBACK is issued
    // only while one is still open, and its result is ignored, so the original exception is what
    // the caller sees.
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// One prepared statement serves every path: bind, run, reset. OR IGNORE, with Path UNIQUE, skips a
// path already listed, so that path keeps its first ID and its place in the order. Paths are
// stored as given, without the CP932 conversion applied to shop IDs.
void InsertListings(sqlite3* db, const std::vector<std::string>& paths) {
  SqliteStatement insert(db, "INSERT OR IGNORE INTO T91_RUN_LISTING (Path) VALUES (?)");
  for (const std::string& path : paths) {
    insert.Bind(1, path);
    insert.Run();
    insert.Reset();
  }
}

// Besides the file's identity, this stamps HistoryMark and WithoutDetailsMark with the highest IDs
// in T00_DATA and T92 at this moment, inside the caller's transaction, so the mark and the lists
// agree. An empty table gives 0 through coalesce. For example, with T00_DATA at max ID 41 the mark
// is 41, and ShopsRecordedAfter(41) later returns only rows added since.
void WriteFileMark(sqlite3* db, const FileMark& mark) {
  SqliteStatement update(db,
                         "UPDATE T90_RUN SET FileLength = ?, FileDevice = ?, FileInode = ?, "
                         "FileDigest = ?, MarkedAt = ?, HistoryMark = "
                         "(SELECT coalesce(max(ID), 0) FROM T00_DATA), WithoutDetailsMark = "
                         "(SELECT coalesce(max(ID), 0) FROM T92_RUN_WITHOUT_DETAILS) WHERE ID = 1");
  update.Bind(1, mark.length);
  update.Bind(2, mark.device);
  update.Bind(3, mark.inode);
  update.Bind(4, mark.lastRecordDigest);
  update.Bind(5, mark.markedAt);
  update.Run();
}

// Like the other writers here, it updates row 1 only; with no record row it changes nothing and
// raises no error.
void WriteWorkbookStamp(sqlite3* db, const FileStamp& stamp) {
  SqliteStatement update(db,
                         "UPDATE T90_RUN SET WorkbookDevice = ?, WorkbookInode = ?, "
                         "WorkbookSize = ?, WorkbookModified = ? WHERE ID = 1");
  update.Bind(1, stamp.device);
  update.Bind(2, stamp.inode);
  update.Bind(3, stamp.size);
  update.Bind(4, stamp.modified);
  update.Run();
}

// exact is true only from RecordRunStopped; every other caller records the counts as a snapshot
// taken during the run.
void WriteLatestCounts(sqlite3* db, const std::string& counts, bool exact) {
  SqliteStatement update(db,
                         "UPDATE T90_RUN SET LatestCounts = ?, LatestCountsExact = ? WHERE ID = 1");
  update.Bind(1, counts);
  update.Bind(2, exact ? 1 : 0);
  update.Run();
}

// The single parameter ?1 serves both the value and the existence test. The shop goes into the
// history only when no row has that ShopID yet. The ID is converted to UTF-8 first because the
// file stores UTF-8.
void InsertShopIfNew(sqlite3* db, std::string_view shopId) {
  SqliteStatement insert(db,
                         "INSERT INTO T00_DATA (ShopID) SELECT ?1 WHERE NOT EXISTS "
                         "(SELECT 1 FROM T00_DATA WHERE ShopID = ?1)");
  insert.Bind(1, cp932::ToUtf8(shopId));
  insert.Run();
}

}  // namespace

// The flag is set only after every statement succeeded, so a failure leaves it false and the next
// call tries again.
void Store::EnsureRunTables() {
  if (runTablesReady_) return;
  zlv::EnsureRunTables(Db());
  runTablesReady_ = true;
}

void Store::StartRunRecord(const RunRecord& record) {
  StartRun(record, false, [] {});
}

// The tables are made or altered before the transaction, so they remain even when this start is
// rolled back. Inside it, the order is: optional history clear, old record and lists emptied, new
// row inserted, HistoryStart taken, then beforeCommit last. A throw from beforeCommit therefore
// undoes the clear as well.
void Store::StartRun(const RunRecord& record, bool clearHistory,
                     const std::function<void()>& beforeCommit) {
  sqlite3* db = Db();
  EnsureRunTables();
  InTransaction(db, [&] {
    if (clearHistory) ExecuteSql(db, "DELETE FROM T00_DATA");
    ExecuteSql(db, "DELETE FROM T90_RUN");
    ExecuteSql(db, "DELETE FROM T91_RUN_LISTING");
    ExecuteSql(db, "DELETE FROM T92_RUN_WITHOUT_DETAILS");
    // Only the first-version columns plus Format and Journal are set here. The other later columns
    // stay NULL until the writers below fill them, and a NULL PostNum marks the record as having
    // no position yet.
    SqliteStatement insert(db,
                           "INSERT INTO T90_RUN (ID, Selection, OutFile, KeepHistory, StartedAt, "
                           "Counts, Format, Journal) VALUES (1, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, record.selection);
    insert.Bind(2, record.outFile);
    insert.Bind(3, record.keepHistory ? 1 : 0);
    insert.Bind(4, record.startedAt);
    insert.Bind(5, record.counts);
    insert.Bind(6, record.format);
    insert.Bind(7, record.journal);
    insert.Run();
    // HistoryStart is read after the optional clear: 0 when the history was emptied. Otherwise it
    // is the current highest ID, say 120, so rows above 120 belong to this run.
    ExecuteSql(db,
               "UPDATE T90_RUN SET HistoryStart = (SELECT coalesce(max(ID), 0) FROM T00_DATA) "
               "WHERE ID = 1");
    if (record.fileMark) WriteFileMark(db, *record.fileMark);
    if (record.workbook) WriteWorkbookStamp(db, *record.workbook);
    InsertListings(db, record.listingsRead);
    beforeCommit();
  });
}

// The position and the counts go into Counts, and the same counts into LatestCounts as not exact.
// The file mark, when given, also moves both list marks to their current maximum IDs.
void Store::RecordPairFinished(const RunPosition& position,
                               const std::vector<std::string>& newListings,
                               const std::string& counts, const std::optional<FileMark>& mark) {
  sqlite3* db = Db();
  EnsureRunTables();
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
    if (mark) WriteFileMark(db, *mark);
    WriteLatestCounts(db, counts, false);
    InsertListings(db, newListings);
  });
}

void Store::RecordShopWritten(std::string_view shopId, const std::string& counts) {
  sqlite3* db = Db();
  EnsureRunTables();
  InTransaction(db, [&] {
    InsertShopIfNew(db, shopId);
    WriteLatestCounts(db, counts, false);
  });
}

// With ShopID UNIQUE and OR IGNORE, a shop reported twice keeps its first ID, so the list order
// and the ID marks stay stable.
void Store::RecordShopWithoutDetails(std::string_view shopId, const std::string& counts) {
  sqlite3* db = Db();
  EnsureRunTables();
  InTransaction(db, [&] {
    SqliteStatement insert(db, "INSERT OR IGNORE INTO T92_RUN_WITHOUT_DETAILS (ShopID) VALUES (?)");
    insert.Bind(1, cp932::ToUtf8(shopId));
    insert.Run();
    WriteLatestCounts(db, counts, false);
  });
}

// Touches only T00_DATA, so the run tables are not needed. All inserts share one transaction, and
// a shop repeated in the list is inserted once.
void Store::RecordShopsFound(const std::vector<std::string>& shopIds) {
  sqlite3* db = Db();
  InTransaction(db, [&] {
    for (const std::string& shopId : shopIds) InsertShopIfNew(db, shopId);
  });
}

void Store::RecordRunStopped(const std::string& counts) {
  sqlite3* db = Db();
  EnsureRunTables();
  InTransaction(db, [&] { WriteLatestCounts(db, counts, true); });
}

// Reading changes nothing: a database without the tables (or without their later columns)
// is read as it is.
std::optional<RunRecord> Store::LoadRunRecord() {
  // One probe column stands for each group of later columns. Indexes: 0–8 base, 9 the PostNum IS
  // NULL flag, 10–17 the mark group, then Format and Journal, then the five stamp columns. With
  // every group present, Format is 18, the workbook 20–23 and HistoryStart 24. Without the mark
  // group, Format is 10 and the stamp starts at 12. Stamp columns are read only when Journal also
  // exists.
  sqlite3* db = Db();
  if (!HasTable(db, "T90_RUN")) return std::nullopt;
  const bool marked = HasColumn(db, "T90_RUN", "HistoryMark");
  const bool formatted = HasColumn(db, "T90_RUN", "Journal");
  const bool stamped = HasColumn(db, "T90_RUN", "HistoryStart");
  SqliteStatement query(db,
                        std::string("SELECT Selection, OutFile, KeepHistory, StartedAt, PostNum, "
                                    "AreaKey, CityKey, Genre, Counts, PostNum IS NULL") +
                            (marked ? ", FileLength, FileDevice, FileInode, FileDigest, "
                                      "MarkedAt, LatestCounts, LatestCountsExact, HistoryMark"
                                    : "") +
                            (formatted ? ", coalesce(Format, ''), coalesce(Journal, '')" : "") +
                            (stamped ? ", WorkbookDevice, WorkbookInode, WorkbookSize, "
                                       "WorkbookModified, HistoryStart"
                                     : "") +
                            " FROM T90_RUN WHERE ID = 1");
  if (!query.Step()) return std::nullopt;
  RunRecord record;
  record.selection = query.ColumnText(0);
  record.outFile = query.ColumnText(1);
  record.keepHistory = query.ColumnInt(2) != 0;
  record.startedAt = query.ColumnText(3);
  // A record that StartRun has not yet moved past leaves PostNum NULL and so has no position.
  if (query.ColumnInt(9) == 0) {
    record.position = RunPosition{query.ColumnText(4), query.ColumnInt(5), query.ColumnInt(6),
                                  query.ColumnInt(7)};
  }
  record.counts = query.ColumnText(8);
  // A mark exists only when FileLength was written. Its history mark comes from column 17,
  // HistoryMark, not from a field the caller supplied.
  if (marked && !query.ColumnIsNull(10)) {
    record.fileMark = FileMark{query.ColumnInt64(10), query.ColumnInt64(11), query.ColumnInt64(12),
                               query.ColumnText(13),  query.ColumnText(14),  query.ColumnInt64(17)};
  }
  if (marked) {
    record.latestCounts = query.ColumnText(15);
    record.latestCountsExact = query.ColumnInt(16) != 0;
  }
  if (formatted) {
    const int first = marked ? 18 : 10;
    record.format = query.ColumnText(first);
    record.journal = query.ColumnText(first + 1);
    if (stamped) {
      const int stamp = first + 2;
      if (!query.ColumnIsNull(stamp)) {
        record.workbook = FileStamp{query.ColumnInt64(stamp), query.ColumnInt64(stamp + 1),
                                    query.ColumnInt64(stamp + 2), query.ColumnInt64(stamp + 3)};
      }
      if (!query.ColumnIsNull(stamp + 4)) record.historyStart = query.ColumnInt64(stamp + 4);
    }
  }
  // WithoutDetailsMark is not in the main query. It is read on its own, and only for a record that
  // has a file mark.
  if (record.fileMark && HasColumn(db, "T90_RUN", "WithoutDetailsMark")) {
    SqliteStatement mark(db, "SELECT WithoutDetailsMark FROM T90_RUN WHERE ID = 1");
    if (mark.Step() && !mark.ColumnIsNull(0))
      record.fileMark->withoutDetailsMark = mark.ColumnInt64(0);
  }
  SqliteStatement listings(db, "SELECT Path FROM T91_RUN_LISTING ORDER BY ID");
  while (listings.Step()) record.listingsRead.push_back(listings.ColumnText(0));
  // Checked on its own. Without the table, the list stays empty; its IDs are converted back to
  // CP932.
  if (HasTable(db, "T92_RUN_WITHOUT_DETAILS")) {
    SqliteStatement shops(db, "SELECT ShopID FROM T92_RUN_WITHOUT_DETAILS ORDER BY ID");
    while (shops.Step()) record.shopsWithoutDetails.push_back(cp932::FromUtf8(shops.ColumnText(0)));
  }
  return record;
}

// Strictly greater than the mark, in ID order: mark 41 returns rows 42 onward, and mark 0 returns
// the whole history.
std::vector<std::string> Store::ShopsRecordedAfter(long long historyMark) {
  SqliteStatement query(Db(), "SELECT ShopID FROM T00_DATA WHERE ID > ? ORDER BY ID");
  query.Bind(1, historyMark);
  std::vector<std::string> shops;
  while (query.Step()) shops.push_back(cp932::FromUtf8(query.ColumnText(0)));
  return shops;
}

std::vector<std::string> Store::ShopsWithoutDetailsAfter(long long mark) {
  SqliteStatement query(Db(),
                        "SELECT ShopID FROM T92_RUN_WITHOUT_DETAILS WHERE ID > ? ORDER BY ID");
  query.Bind(1, mark);
  std::vector<std::string> shops;
  while (query.Step()) shops.push_back(cp932::FromUtf8(query.ColumnText(0)));
  return shops;
}

// One transaction, one statement reused per ID. An ID not in the list deletes nothing.
void Store::ForgetShopsWithoutDetails(const std::vector<std::string>& shopIds) {
  sqlite3* db = Db();
  InTransaction(db, [&] {
    SqliteStatement remove(db, "DELETE FROM T92_RUN_WITHOUT_DETAILS WHERE ShopID = ?");
    for (const std::string& shopId : shopIds) {
      remove.Bind(1, cp932::ToUtf8(shopId));
      remove.Run();
      remove.Reset();
    }
  });
}

// Clears the record and both of its lists. The output history and T93 temporaries are left as they
// are.
void Store::ClearRunRecord() {
  sqlite3* db = Db();
  EnsureRunTables();
  InTransaction(db, [&] {
    ExecuteSql(db, "DELETE FROM T90_RUN");
    ExecuteSql(db, "DELETE FROM T91_RUN_LISTING");
    ExecuteSql(db, "DELETE FROM T92_RUN_WITHOUT_DETAILS");
  });
}

void Store::RecordOutputPlaced(const FileStamp& stamp) {
  sqlite3* db = Db();
  EnsureRunTables();
  InTransaction(db, [&] { WriteWorkbookStamp(db, stamp); });
}

// Runs without a transaction of its own. sqlite3_changes reports the rows this DELETE removed:
// with rowId 120 and rows 121–125 present, it returns 5.
int Store::RemoveHistoryAfter(long long rowId) {
  sqlite3* db = Db();
  SqliteStatement remove(db, "DELETE FROM T00_DATA WHERE ID > ?");
  remove.Bind(1, rowId);
  remove.Run();
  return sqlite3_changes(db);
}

// Keyed by Path: noting a path again replaces its row, putting Device and Inode back to NULL
// ("noted, not yet made"). Each temporary statement commits on its own.
void Store::NoteTemporary(const std::string& path) {
  sqlite3* db = Db();
  EnsureRunTables();
  SqliteStatement insert(db,
                         "INSERT OR REPLACE INTO T93_RUN_TEMPORARY (Path, Device, Inode) "
                         "VALUES (?, NULL, NULL)");
  insert.Bind(1, path);
  insert.Run();
}

// Changes only a row that NoteTemporary created; an unnoted path updates nothing.
void Store::TemporaryMade(const std::string& path, const FileStamp& identity) {
  sqlite3* db = Db();
  EnsureRunTables();
  SqliteStatement update(db, "UPDATE T93_RUN_TEMPORARY SET Device = ?, Inode = ? WHERE Path = ?");
  update.Bind(1, identity.device);
  update.Bind(2, identity.inode);
  update.Bind(3, path);
  update.Run();
}

void Store::ForgetTemporary(const std::string& path) {
  sqlite3* db = Db();
  EnsureRunTables();
  SqliteStatement remove(db, "DELETE FROM T93_RUN_TEMPORARY WHERE Path = ?");
  remove.Bind(1, path);
  remove.Run();
}

// Reading changes nothing: a database without the table has no temporaries.
std::vector<TemporaryRow> Store::Temporaries() {
  // Ordered by path. A row counts as made only when Device is non-NULL. Size and modification time
  // are 0 because the table keeps only device and inode.
  sqlite3* db = Db();
  std::vector<TemporaryRow> rows;
  if (!HasTable(db, "T93_RUN_TEMPORARY")) return rows;
  SqliteStatement query(db, "SELECT Path, Device, Inode FROM T93_RUN_TEMPORARY ORDER BY Path");
  while (query.Step()) {
    TemporaryRow row{query.ColumnText(0), std::nullopt};
    if (!query.ColumnIsNull(1))
      row.made = FileStamp{query.ColumnInt64(1), query.ColumnInt64(2), 0, 0};
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zlv
