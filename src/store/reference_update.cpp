#include "store/reference_update.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "common/file_identity.h"
#include "store/sqlite_statement.h"
#include "store/store.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 5000;

struct ReferenceTable {
  const char* name;
  const char* label;    // for the user
  const char* columns;  // every column, in the order a copy keeps
  const char* key;      // the columns that name a row; empty: the rows have no natural key
  const char* value;    // the column a "changed" row differs in
};

constexpr std::array<ReferenceTable, 3> kTables = {{
    {"T01_AREA", "都道府県", "AreaKey, AreaName", "AreaKey", "AreaName"},
    {"T02_CITY", "市区町村", "AreaKey, CityKey, CityName", "AreaKey, CityKey", "CityName"},
    {"T03_POST", "郵便番号", "ID, AreaKey, CityKey, PostNum, AddressCheck", "", ""},
}};

// Closes the connection however the update ends.
struct Connection {
  Connection(const fs::path& file, int flags) {
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      std::string message = DescribeSqliteError(db, "データベースファイルを開けません");
      sqlite3_close(db);
      throw StoreError(message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
  }
  ~Connection() { sqlite3_close(db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* db = nullptr;
};

long long Count(sqlite3* db, const std::string& sql) {
  SqliteStatement query(db, sql);
  return query.Step() ? query.ColumnInt64(0) : 0;
}

// A read-only URI for ATTACH: the source must never be written, nor created when it vanished
// meanwhile. Everything but the plainest characters is escaped, so that no '?' or '#' in a
// folder name is taken for a URI parameter.
std::string ReadOnlyUri(const fs::path& file) {
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(file).string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?mode=ro";
}

void CheckSourceFile(const fs::path& database, const fs::path& source) {
  std::error_code ec;
  const fs::file_status status = fs::status(source, ec);
  if (!fs::exists(status)) {
    throw StoreError("参照データのデータベースが見つかりません: " + source.string());
  }
  if (!fs::is_regular_file(status)) {
    throw StoreError("参照データのデータベースはファイルではありません: " + source.string());
  }
  const auto sourceIdentity = IdentityOf(source);
  if (sourceIdentity && sourceIdentity == IdentityOf(database)) {
    throw StoreError("参照データの元にこのフォルダのデータベースそのものは使えません: " +
                     source.string());
  }
}

// The attached source holds each table with every column the copy takes, and rows in it.
void CheckSourceTables(sqlite3* db, const fs::path& source) {
  if (sqlite3_exec(db, "SELECT count(*) FROM src.sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throw StoreError("参照データのデータベースとして読めないファイルです: " + source.string() +
                     "（" + sqlite3_errmsg(db) + "）");
  }
  for (const ReferenceTable& table : kTables) {
    const std::string sql = std::string("SELECT count(*) FROM (SELECT ") + table.columns +
                            " FROM src." + table.name + ")";
    sqlite3_stmt* stmt = nullptr;
    const bool readable = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
                          sqlite3_step(stmt) == SQLITE_ROW;
    const long long rows = readable ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (!readable) {
      throw StoreError(std::string("参照データのデータベースに表 ") + table.name +
                       " がないか、列が足りません: " + source.string());
    }
    if (rows == 0) {
      throw StoreError(std::string("参照データのデータベースの表 ") + table.name +
                       " が空です: " + source.string());
    }
  }
}

bool RunRecorded(sqlite3* db) {
  return HasTable(db, "T90_RUN") && Count(db, "SELECT count(*) FROM main.T90_RUN") > 0;
}

// Rows of one side that the other lacks, by the given columns.
long long Missing(sqlite3* db, const ReferenceTable& table, std::string_view from,
                  std::string_view in, std::string_view columns) {
  const std::string cols(columns);
  return Count(db, "SELECT count(*) FROM (SELECT " + cols + " FROM " + std::string(from) + "." +
                       table.name + " EXCEPT SELECT " + cols + " FROM " + std::string(in) + "." +
                       table.name + ")");
}

ReferenceTableChange Compare(sqlite3* db, const ReferenceTable& table, bool& identical) {
  ReferenceTableChange change;
  change.table = table.name;
  change.before = Count(db, std::string("SELECT count(*) FROM main.") + table.name);
  change.after = Count(db, std::string("SELECT count(*) FROM src.") + table.name);
  const std::string key = *table.key != '\0' ? table.key : "AreaKey, CityKey, PostNum";
  change.added = Missing(db, table, "src", "main", key);
  change.removed = Missing(db, table, "main", "src", key);
  if (*table.key != '\0') {
    std::string join;
    for (std::string_view column : {std::string_view("AreaKey"), std::string_view("CityKey")}) {
      if (std::string_view(table.key).find(column) == std::string_view::npos) continue;
      join += join.empty() ? " ON " : " AND ";
      join += "m." + std::string(column) + " = s." + std::string(column);
    }
    change.changed = Count(db, std::string("SELECT count(*) FROM src.") + table.name +
                                   " s JOIN main." + table.name + " m" + join + " WHERE m." +
                                   table.value + " IS NOT s." + table.value);
  }
  // Order and AddressCheck count too: a table the user rebuilt differs even with the same codes.
  if (change.before != change.after || Missing(db, table, "src", "main", table.columns) != 0 ||
      Missing(db, table, "main", "src", table.columns) != 0) {
    identical = false;
  }
  return change;
}

void Replace(sqlite3* db, const ReferenceTable& table) {
  ExecuteSql(db, std::string("DELETE FROM main.") + table.name);
  ExecuteSql(db, std::string("INSERT INTO main.") + table.name + " (" + table.columns +
                     ") SELECT " + table.columns + " FROM src." + table.name + " ORDER BY " +
                     (*table.key != '\0' ? table.key : "ID"));
}

}  // namespace

std::optional<int> DataVersionOf(const std::string& packageVersion) {
  int numbers[3] = {0, 0, 0};
  std::size_t at = 0;
  int digits = 0;
  for (char c : packageVersion) {
    if (c >= '0' && c <= '9' && digits < 2) {
      numbers[at] = numbers[at] * 10 + (c - '0');
      ++digits;
    } else if (c == '.' && digits > 0 && at < 2) {
      ++at;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (at != 2 || digits == 0) return std::nullopt;
  return numbers[0] * 10000 + numbers[1] * 100 + numbers[2];
}

int ReadDataVersion(const fs::path& databaseFile) {
  std::error_code ec;
  if (!fs::is_regular_file(databaseFile, ec)) {
    throw StoreError("データベースファイルが見つかりません: " + databaseFile.string());
  }
  Connection connection(databaseFile, SQLITE_OPEN_READONLY);
  return static_cast<int>(Count(connection.db, "PRAGMA user_version"));
}

ReferenceUpdate UpdateReferenceData(const fs::path& database, const fs::path& source) {
  CheckSourceFile(database, source);
  std::error_code ec;
  if (!fs::is_regular_file(database, ec)) {
    throw StoreError("データベースファイルが見つかりません: " + database.string());
  }
  Connection connection(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
  sqlite3* db = connection.db;
  try {
    SqliteStatement attach(db, "ATTACH DATABASE ? AS src");
    attach.Bind(1, ReadOnlyUri(source));
    attach.Run();
  } catch (const StoreError&) {
    throw StoreError("参照データのデータベースを開けません: " + source.string() + "（" +
                     sqlite3_errmsg(db) + "）");
  }
  CheckSourceTables(db, source);

  ReferenceUpdate update;
  ExecuteSql(db, "BEGIN IMMEDIATE");
  try {
    update.fromVersion = static_cast<int>(Count(db, "PRAGMA main.user_version"));
    update.toVersion = static_cast<int>(Count(db, "PRAGMA src.user_version"));
    if (RunRecorded(db)) {
      ExecuteSql(db, "ROLLBACK");
      update.outcome = ReferenceUpdate::Outcome::kRunRecorded;
      return update;
    }
    bool identical = update.fromVersion == update.toVersion;
    for (const ReferenceTable& table : kTables)
      update.tables.push_back(Compare(db, table, identical));
    if (identical) {
      ExecuteSql(db, "ROLLBACK");
      update.outcome = ReferenceUpdate::Outcome::kAlreadyCurrent;
      return update;
    }
    for (const ReferenceTable& table : kTables) Replace(db, table);
    // A pragma takes no parameter; the value is a number read from the source, never text.
    ExecuteSql(db, "PRAGMA main.user_version = " + std::to_string(update.toVersion));
    ExecuteSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  update.outcome = ReferenceUpdate::Outcome::kUpdated;
  return update;
}

std::string DescribeTableChange(const ReferenceTableChange& change) {
  const char* label = change.table.c_str();
  for (const ReferenceTable& table : kTables)
    if (change.table == table.name) label = table.label;
  std::string text = std::string(label) + " (" + change.table +
                     "): " + std::to_string(change.before) + " → " + std::to_string(change.after) +
                     " 件（追加 " + std::to_string(change.added) + "、削除 " +
                     std::to_string(change.removed);
  if (change.table != "T03_POST") text += "、変更 " + std::to_string(change.changed);
  return text + "）";
}

}  // namespace zlv
