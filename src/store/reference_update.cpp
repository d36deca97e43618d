#include "store/reference_update.h"

#include <sqlite3.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "common/file_identity.h"
#include "common/regular_file.h"
#include "store/sqlite_statement.h"
#include "store/store.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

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

constexpr std::string_view kSourceRole = "参照データのデータベース";

// Steps of the virtual machine between two calls of the work bound.
constexpr int kStepsPerProgressCall = 1000;

struct WorkBudget {
  long long steps = 0;
  long long limit = 0;
  bool exceeded = false;
};

int CountWork(void* budgetPointer) {
  auto* budget = static_cast<WorkBudget*>(budgetPointer);
  budget->steps += kStepsPerProgressCall;
  if (budget->steps > budget->limit) budget->exceeded = true;
  return budget->exceeded ? 1 : 0;
}

// Reads the whole source through the shared file check into memory SQLite owns and attaches it
// as "src": the file is opened once, read-only, and no name is opened twice, so nothing can be
// swapped in between, and the source's own locks and journals play no part.
void AttachSource(sqlite3* db, const fs::path& database, const fs::path& source) {
  const RegularFile file = RegularFile::Open(source, kMaxReferenceSourceBytes, kSourceRole);
  if (!file.IsOpen()) throw StoreError(file.Problem());
  const auto sourceIdentity = IdentityOfDescriptor(file.Descriptor());
  if (sourceIdentity && sourceIdentity == IdentityOf(database)) {
    throw StoreError("参照データの元にこのフォルダのデータベースそのものは使えません: " +
                     source.string());
  }
  const std::string head = std::string(kSourceRole) + " " + source.string();
  constexpr std::string_view kMagic("SQLite format 3\0", 16);
  const auto size = static_cast<sqlite3_int64>(file.Size());
  if (size < 512) {
    throw StoreError(head + " は SQLite のデータベースではありません");
  }
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
  if (bytes == nullptr) throw StoreError(head + " を読み込むメモリが足りません");
  sqlite3_int64 read = 0;
  while (read < size) {
    const ssize_t n = ::pread(file.Descriptor(), bytes + read, static_cast<size_t>(size - read),
                              static_cast<off_t>(read));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? std::strerror(errno) : "途中で短くなりました";
      sqlite3_free(bytes);
      throw StoreError(head + " を読み込めません（" + reason + "）");
    }
    read += n;
  }
  if (std::memcmp(bytes, kMagic.data(), kMagic.size()) != 0) {
    sqlite3_free(bytes);
    throw StoreError(head + " は SQLite のデータベースではありません");
  }
  ExecuteSql(db, "ATTACH DATABASE ':memory:' AS src");
  // From here SQLite owns the bytes, also when it refuses them. The copy is the update's own, so
  // it is not marked read-only: BEGIN IMMEDIATE would then fail on it (nothing writes it).
  if (sqlite3_deserialize(db, "src", bytes, size, size, SQLITE_DESERIALIZE_FREEONCLOSE) !=
      SQLITE_OK) {
    throw StoreError("参照データのデータベースを開けません: " + source.string() + "（" +
                     sqlite3_errmsg(db) + "）");
  }
}

// Only plain tables are read: a view (a recursive one never ends), a trigger or a virtual
// table in the source is refused before any of its rows is asked for.
void CheckSourceSchema(sqlite3* db, const fs::path& source) {
  if (sqlite3_exec(db, "SELECT count(*) FROM src.sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throw StoreError("参照データのデータベースとして読めないファイルです: " + source.string() +
                     "（" + sqlite3_errmsg(db) + "）");
  }
  {
    SqliteStatement other(db,
                          "SELECT type, name FROM src.sqlite_master WHERE type IN ('view', "
                          "'trigger') ORDER BY rowid LIMIT 1");
    if (other.Step()) {
      const char* kind = other.ColumnText(0) == "view" ? "ビュー" : "トリガー";
      throw StoreError(
          std::string("参照データのデータベースに") + kind + "（" +
          other.ColumnText(1).substr(0, 64) +
          "）があります。表だけからなるデータベースを指定してください: " + source.string());
    }
  }
  for (const ReferenceTable& table : kTables) {
    SqliteStatement plain(db,
                          "SELECT count(*) FROM src.sqlite_master WHERE type = 'table' AND "
                          "name = ? COLLATE NOCASE AND sql NOT LIKE 'CREATE VIRTUAL%'");
    plain.Bind(1, std::string_view(table.name));
    if (!plain.Step() || plain.ColumnInt(0) != 1) {
      throw StoreError(std::string("参照データのデータベースに表 ") + table.name +
                       " がないか、通常の表ではありません: " + source.string());
    }
  }
}

// The attached source holds each table with every column the copy takes, and rows in it.
void CheckSourceTables(sqlite3* db, const fs::path& source) {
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

// What makes a row of a table unsound, as an SQL expression giving the reason or NULL. Keys are
// whole numbers in range (AreaKey is the national prefecture code 1-47, CityKey a rank from 1),
// names are text with something in them, and a postal code is seven ASCII digits: a row that
// fails any of these would be planned as a target with an empty or NULL place. SQLite's text
// functions (GLOB among them) stop at a NUL byte and length() counts the characters before the
// first one: a postal code is seven characters and seven bytes, so that no NUL hides a byte.
struct RowRule {
  const char* table;
  const char* reason;  // SQL: CASE ... END
  const char* order;
};

#define ZLV_AREA_KEY_RULE                                              \
  "WHEN typeof(AreaKey) <> 'integer' OR AreaKey NOT BETWEEN 1 AND 47 " \
  "THEN 'AreaKey が 1～47 の整数ではありません' "
#define ZLV_CITY_KEY_RULE                             \
  "WHEN typeof(CityKey) <> 'integer' OR CityKey < 1 " \
  "THEN 'CityKey が 1 以上の整数ではありません' "

constexpr std::array<RowRule, 3> kRowRules = {{
    {"T01_AREA",
     "CASE " ZLV_AREA_KEY_RULE
     "WHEN typeof(AreaName) <> 'text' OR trim(AreaName) = '' THEN 'AreaName が空です' END",
     "AreaKey"},
    {"T02_CITY",
     "CASE " ZLV_AREA_KEY_RULE ZLV_CITY_KEY_RULE
     "WHEN typeof(CityName) <> 'text' OR trim(CityName) = '' THEN 'CityName が空です' END",
     "AreaKey, CityKey"},
    {"T03_POST",
     "CASE " ZLV_AREA_KEY_RULE ZLV_CITY_KEY_RULE
     "WHEN typeof(PostNum) <> 'text' OR length(CAST(PostNum AS BLOB)) <> 7 OR "
     "length(PostNum) <> 7 OR PostNum GLOB '*[^0-9]*' "
     "THEN 'PostNum が 7 桁の数字ではありません' "
     "WHEN typeof(AddressCheck) <> 'integer' THEN 'AddressCheck が整数ではありません' END",
     "ID"},
}};

#undef ZLV_AREA_KEY_RULE
#undef ZLV_CITY_KEY_RULE

// A value of a bad row as the message shows it: SQL's quote() of at most 40 characters, with
// control characters (a terminal's escapes among them) replaced.
std::string Shown(std::string value) {
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return value;
}

// Refuses the source at its first unsound row, naming the table, the row and what is wrong.
void CheckSourceRows(sqlite3* db, const fs::path& source) {
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    const ReferenceTable& table = kTables[i];
    const RowRule& rule = kRowRules[i];
    std::string shown;
    std::vector<std::string> columns;
    for (std::string_view rest = table.columns; !rest.empty();) {
      const std::size_t comma = rest.find(", ");
      columns.emplace_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    for (const std::string& column : columns) {
      shown += ", CASE WHEN typeof(" + column + ") IN ('text', 'blob') THEN quote(substr(" +
               column + ", 1, 40)) ELSE quote(" + column + ") END";
    }
    SqliteStatement bad(db, std::string("SELECT zlv_why") + shown + " FROM (SELECT " +
                                table.columns + ", " + rule.reason + " AS zlv_why FROM src." +
                                table.name + ") WHERE zlv_why IS NOT NULL ORDER BY " + rule.order +
                                " LIMIT 1");
    if (!bad.Step()) continue;
    std::string row;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      row +=
          (c == 0 ? "" : "、") + columns[c] + " " + Shown(bad.ColumnText(static_cast<int>(c) + 1));
    }
    throw StoreError(std::string("参照データのデータベースの表 ") + table.name +
                     " に正しくない行があります（" + row + "）: " + bad.ColumnText(0) +
                     "。正しいデータベースを指定してください: " + source.string());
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

ReferenceUpdate UpdateReferenceData(const fs::path& database, const fs::path& source,
                                    const ReferenceUpdateOptions& options) {
  std::error_code ec;
  if (!fs::is_regular_file(database, ec)) {
    throw StoreError("データベースファイルが見つかりません: " + database.string());
  }
  Connection connection(database, SQLITE_OPEN_READWRITE);
  sqlite3* db = connection.db;
  AttachSource(db, database, source);
  WorkBudget budget;
  budget.limit = options.workLimit;
  sqlite3_progress_handler(db, kStepsPerProgressCall, CountWork, &budget);
  ReferenceUpdate update;
  try {
    CheckSourceSchema(db, source);
    CheckSourceTables(db, source);
    ExecuteSql(db, "BEGIN IMMEDIATE");
    try {
      update.fromVersion = static_cast<int>(Count(db, "PRAGMA main.user_version"));
      update.toVersion = static_cast<int>(Count(db, "PRAGMA src.user_version"));
      if (RunRecorded(db)) {
        ExecuteSql(db, "ROLLBACK");
        update.outcome = ReferenceUpdate::Outcome::kRunRecorded;
        return update;
      }
      if (update.toVersion < update.fromVersion && !options.allowOlder) {
        ExecuteSql(db, "ROLLBACK");
        update.outcome = ReferenceUpdate::Outcome::kOlder;
        return update;
      }
      CheckSourceRows(db, source);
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
      // The bound would stop the rollback too.
      sqlite3_progress_handler(db, 0, nullptr, nullptr);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const StoreError&) {
    if (!budget.exceeded) throw;
    throw StoreError("参照データのデータベースの処理が上限（SQLite の " +
                     std::to_string(options.workLimit) +
                     " ステップ）を超えたため、取り込みを打ち切りました。大きすぎるか、"
                     "読むのに手間のかかりすぎるデータベースです: " +
                     source.string());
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
