/*
 * Keeps a program folder's SQLite database behind Store: a connection opened lazily by Db() after
 * a file check, and queries over the reference tables and the output history T00_DATA. Names are
 * CP932 on the caller's side and UTF-8 in the database, converted on every bind and read.
 * RestoreEarlierPostalCodes reads the temp copy that KeepEarlierPostalCodes makes, so that call
 * must come first on the same connection, since a temp table lasts only as long as the connection
 * Close drops.
 */
#include "store/store.h"

#include "common/program_files.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

#include "common/cp932.h"
#include "common/regular_file.h"
#include "store/sqlite_statement.h"

namespace zlv {
namespace {

// The unique index on ShopID makes a second insert of the same shop fail; AUTOINCREMENT keeps row
// IDs from being reused after ClearOutputHistory deletes rows.
constexpr std::string_view kSchema =
    "CREATE TABLE T00_DATA (ID INTEGER PRIMARY KEY AUTOINCREMENT, ShopID TEXT);"
    "CREATE UNIQUE INDEX T00_DATA_ShopID ON T00_DATA (ShopID);"
    "CREATE TABLE T01_AREA (AreaKey INTEGER PRIMARY KEY, AreaName TEXT);"
    "CREATE TABLE T02_CITY (AreaKey INTEGER, CityKey INTEGER, CityName TEXT,"
    " PRIMARY KEY (AreaKey, CityKey));"
    "CREATE TABLE T03_POST (ID INTEGER PRIMARY KEY AUTOINCREMENT, AreaKey INTEGER,"
    " CityKey INTEGER, PostNum TEXT, AddressCheck INTEGER NOT NULL DEFAULT 0);";

// A postal code is joined to its city by both keys and to its prefecture by AreaKey, so a code
// without a matching city or prefecture row is left out; callers append the condition after WHERE.
constexpr std::string_view kTargetColumns =
    "SELECT T01_AREA.AreaName, T02_CITY.CityName, T03_POST.PostNum, T02_CITY.AreaKey, "
    "T02_CITY.CityKey FROM (T02_CITY INNER JOIN "
    "T03_POST ON (T02_CITY.AreaKey = T03_POST.AreaKey) AND (T02_CITY.CityKey = "
    "T03_POST.CityKey)) INNER JOIN T01_AREA ON T02_CITY.AreaKey = T01_AREA.AreaKey WHERE ";

// "term OR term OR ..." with one placeholder per term.
std::string OrTerms(std::string_view term, std::size_t count) {
  // OrTerms("X = ?", 3) gives "X = ? OR X = ? OR X = ?"; a count of 0 gives an empty string, which
  // the callers avoid by returning early on empty input.
  std::string terms;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) terms += " OR ";
    terms += term;
  }
  return terms;
}

// A LIKE pattern that matches names beginning with prefix, taken literally.
std::string PrefixPattern(std::string_view prefix) {
  std::string pattern;
  for (char c : prefix) {
    // The backslash matches the ESCAPE '\\' clause in LookupAreaNames: "a_b" becomes "a\_b%", so
    // the underscore matches only itself.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

std::vector<TargetRow> ReadTargets(SqliteStatement& query) {
  std::vector<TargetRow> rows;
  while (query.Step()) {
    // Columns follow kTargetColumns: the two names and the postal code, then the city's AreaKey
    // and CityKey.
    rows.push_back({cp932::FromUtf8(query.ColumnText(0)), cp932::FromUtf8(query.ColumnText(1)),
                    cp932::FromUtf8(query.ColumnText(2)), query.ColumnInt(3), query.ColumnInt(4)});
  }
  return rows;
}

std::vector<std::string> ReadTexts(SqliteStatement& query) {
  std::vector<std::string> texts;
  while (query.Step()) texts.push_back(cp932::FromUtf8(query.ColumnText(0)));
  return texts;
}

}  // namespace

std::filesystem::path Store::DatabasePath(const std::filesystem::path& programFolder) {
  return ProgramFolder(programFolder).Database();
}

Store::Store(std::filesystem::path databaseFile) : file_(std::move(databaseFile)) {}

// sqlite3_close accepts a null handle, so a Store that never opened its database closes without
// effect.
Store::~Store() { sqlite3_close(db_); }

void Store::Close() {
  sqlite3_close(db_);
  db_ = nullptr;
  // Cleared with the connection, so the run tables are made ready again on the next one.
  runTablesReady_ = false;
}

sqlite3* Store::Db() {
  // A failure below throws and leaves db_ null, so the next call tries to open again.
  if (db_ != nullptr) return db_;
  {
    // SQLite opens the file by its name and reads it without a bound: a FIFO there would hold
    // the open for ever, a device would never end. The descriptor is closed before SQLite
    // opens the file: closing one later would drop the locks SQLite holds on it.
    const RegularFile checked =
        RegularFile::Open(file_, kMaxDatabaseBytes, "データベースファイル",
                          {.advice = "このファイルを正しいデータベースに置き換えてください。"});
    if (checked.Missing())
      throw StoreError("データベースファイルが見つかりません: " + file_.string());
    if (!checked.IsOpen()) throw StoreError(checked.Problem());
  }
  sqlite3* db = nullptr;
  // Read-write only: SQLite must never create an empty database in place of a lost one.
  if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = DescribeSqliteError(db, "データベースファイルを開けません");
    sqlite3_close(db);
    throw StoreError(message);
  }
  // A statement waits up to kBusyTimeoutMs for another program's lock before failing as busy.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Opening does not read the file; reading the schema tells a database from any other file.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    std::string message = DescribeSqliteError(db, "データベースとして使えないファイルです");
    sqlite3_close(db);
    throw StoreError(message);
  }
  db_ = db;
  return db_;
}

void Store::CreateSchema(const std::filesystem::path& databaseFile) {
  sqlite3* db = nullptr;
  // Creates the file when absent; kSchema has no IF NOT EXISTS, so a file that already has one of
  // these tables fails, with the statements before it left applied.
  if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    std::string message = DescribeSqliteError(db, "データベースファイルを作成できません");
    sqlite3_close(db);
    throw StoreError(message);
  }
  char* error = nullptr;
  const std::string schema(kSchema);
  if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = "表を作成できません: ";
    message += error != nullptr ? error : "unknown error";
    message += " (" + databaseFile.string() + ")";
    sqlite3_free(error);
    sqlite3_close(db);
    throw StoreError(message);
  }
  sqlite3_close(db);
}

std::vector<std::string> Store::PrefectureList() {
  SqliteStatement query(Db(), "SELECT AreaName AS Area FROM T01_AREA ORDER BY AreaKey");
  return ReadTexts(query);
}

std::vector<std::string> Store::CityList(int areaKey) {
  SqliteStatement query(
      Db(), "SELECT CityName AS Area FROM T02_CITY WHERE AreaKey = ? ORDER BY AreaKey, CityKey");
  query.Bind(1, areaKey);
  return ReadTexts(query);
}

void Store::ClearOutputHistory() { ExecuteSql(Db(), "DELETE FROM T00_DATA"); }

std::vector<TargetRow> Store::TargetsByPrefecture(const std::vector<int>& areaKeys) {
  if (areaKeys.empty()) return {};
  std::string sql(kTargetColumns);
  // One placeholder per area key; rows with AddressCheck other than 0 are left out, and codes come
  // by prefecture, then by T03_POST.ID, the order they were inserted.
  sql += "((" + OrTerms("T01_AREA.AreaKey = ?", areaKeys.size()) +
         ") AND (T03_POST.AddressCheck = 0)) ORDER BY T01_AREA.AreaKey, T03_POST.ID";
  SqliteStatement query(Db(), sql);
  for (std::size_t i = 0; i < areaKeys.size(); ++i) {
    query.Bind(static_cast<int>(i + 1), areaKeys[i]);
  }
  return ReadTargets(query);
}

std::vector<TargetRow> Store::TargetsByCity(int areaKey,
                                            const std::vector<std::string>& cityNames) {
  if (cityNames.empty()) return {};
  std::string sql(kTargetColumns);
  sql += "((T01_AREA.AreaKey = ?) AND (" + OrTerms("T02_CITY.CityName = ?", cityNames.size()) +
         ") AND (T03_POST.AddressCheck = 0)) ORDER BY T03_POST.ID";
  SqliteStatement query(Db(), sql);
  query.Bind(1, areaKey);
  for (std::size_t i = 0; i < cityNames.size(); ++i) {
    // Placeholder 1 holds the area key, so names start at 2; each is trimmed, then must equal
    // CityName exactly.
    query.Bind(static_cast<int>(i + 2), cp932::ToUtf8(cp932::Trim(cityNames[i])));
  }
  return ReadTargets(query);
}

std::vector<std::string> Store::LookupAreaNames(std::string_view cityPart) {
  // Ordered so that a name two prefectures share always gives the same answers.
  SqliteStatement query(Db(),
                        "SELECT T01_AREA.AreaName FROM T01_AREA INNER JOIN T02_CITY ON "
                        "T01_AREA.AreaKey = T02_CITY.AreaKey WHERE T02_CITY.CityName LIKE ? "
                        "ESCAPE '\\' ORDER BY T02_CITY.AreaKey, T02_CITY.CityKey");
  // The city part is converted to UTF-8 before escaping, so the pattern matches names stored in
  // the database.
  query.Bind(1, PrefixPattern(cp932::ToUtf8(cityPart)));
  std::vector<std::string> names;
  while (query.Step()) names.push_back(cp932::FromUtf8(query.ColumnText(0)));
  return names;
}

bool Store::ShopKnown(std::string_view shopId) {
  SqliteStatement query(Db(), "SELECT ID FROM T00_DATA WHERE ShopID = ?");
  query.Bind(1, cp932::ToUtf8(shopId));
  // A match on the first step is enough; the unique index allows at most one row.
  return query.Step();
}

void Store::InsertShop(std::string_view shopId) {
  // A shop already present violates the unique index, and Run throws a StoreError.
  SqliteStatement insert(Db(), "INSERT INTO T00_DATA (ShopID) VALUES (?)");
  insert.Bind(1, cp932::ToUtf8(shopId));
  insert.Run();
}

void Store::ClearPostalCodes() { ExecuteSql(Db(), "DELETE FROM T03_POST"); }

std::vector<CityRow> Store::AllCities() {
  SqliteStatement query(Db(),
                        "SELECT T01_AREA.AreaKey, T02_CITY.CityKey, T01_AREA.AreaName, "
                        "T02_CITY.CityName FROM T01_AREA INNER JOIN T02_CITY ON "
                        "T01_AREA.AreaKey = T02_CITY.AreaKey ORDER BY T02_CITY.AreaKey, "
                        "T02_CITY.CityKey");
  std::vector<CityRow> rows;
  while (query.Step()) {
    rows.push_back({query.ColumnInt(0), query.ColumnInt(1), cp932::FromUtf8(query.ColumnText(2)),
                    cp932::FromUtf8(query.ColumnText(3))});
  }
  return rows;
}

bool Store::InsertPostalCode(int areaKey, int cityKey, std::string_view postNum) {
  sqlite3* db = Db();  // a connection that cannot open is an error of its own, not a refusal
  // Any StoreError from preparing, binding or stepping becomes false, so a refused row, such as
  // one failing a constraint, is reported to the caller rather than thrown.
  try {
    SqliteStatement insert(db, "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (?, ?, ?)");
    insert.Bind(1, areaKey);
    insert.Bind(2, cityKey);
    insert.Bind(3, cp932::ToUtf8(postNum));
    insert.Run();
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

void Store::KeepEarlierPostalCodes() {
  sqlite3* db = Db();
  // Dropping first lets a later call replace an earlier copy instead of failing on the existing
  // name.
  ExecuteSql(db, "DROP TABLE IF EXISTS temp.T03_POST_EARLIER");
  ExecuteSql(db,
             "CREATE TEMP TABLE T03_POST_EARLIER AS SELECT ID, AreaKey, CityKey, PostNum, "
             "AddressCheck FROM main.T03_POST");
  // The index on (AreaKey, CityKey, ID) serves both the city filter and the ORDER BY ID in
  // RestoreEarlierPostalCodes.
  ExecuteSql(db,
             "CREATE INDEX temp.T03_POST_EARLIER_City ON T03_POST_EARLIER (AreaKey, CityKey, ID)");
}

int Store::RestoreEarlierPostalCodes(int areaKey, int cityKey) {
  sqlite3* db = Db();
  // ID is left out, so the restored rows get new IDs while keeping their earlier order; without
  // the temp table, preparing this throws.
  SqliteStatement insert(db,
                         "INSERT INTO main.T03_POST (AreaKey, CityKey, PostNum, AddressCheck) "
                         "SELECT AreaKey, CityKey, PostNum, AddressCheck FROM "
                         "temp.T03_POST_EARLIER WHERE AreaKey = ? AND CityKey = ? ORDER BY ID");
  insert.Bind(1, areaKey);
  insert.Bind(2, cityKey);
  insert.Run();
  // The rows this INSERT added for the city, 0 when none were kept for it.
  return sqlite3_changes(db);
}

void Store::BeginTransaction() { ExecuteSql(Db(), "BEGIN"); }

void Store::Commit() { ExecuteSql(Db(), "COMMIT"); }

void Store::Rollback() {
  // Nothing to undo when no transaction is open (SQLite may already have rolled back).
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) ExecuteSql(db_, "ROLLBACK");
}

}  // namespace zlv
