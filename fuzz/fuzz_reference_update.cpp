// The reference data taken from a source database the user names (update-data --from): any
// file, or a well-formed database holding any rows. The folder's database is a small one of the
// same tables, written afresh for every input; the work bound is lowered so that a costly
// source ends in milliseconds. Whatever the source, the update either refuses it with a reason
// and leaves the folder's tables as they were, or takes only rows the checks let through.
//
// Input: one byte of choices, then the source. Choices: bit 0 the source is rows (else the
// file's bytes as they are); bit 1 an older data version allowed.
// Rows: one a line, "TABLE|VALUE|VALUE...", TABLE one of A (T01_AREA), C (T02_CITY), P
// (T03_POST); each VALUE a type letter and its text: i integer, r real, t text, b blob, n (or
// anything else) NULL. A line "v NUMBER" sets the data version; "x SQL" runs a statement in the
// source (a view, a trigger, another table).
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "store/reference_update.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSchema =
    "PRAGMA page_size = 512;"
    "CREATE TABLE T00_DATA (ID INTEGER PRIMARY KEY AUTOINCREMENT, ShopID TEXT);"
    "CREATE UNIQUE INDEX T00_DATA_ShopID ON T00_DATA (ShopID);"
    "CREATE TABLE T01_AREA (AreaKey INTEGER PRIMARY KEY, AreaName TEXT);"
    "CREATE TABLE T02_CITY (AreaKey INTEGER, CityKey INTEGER, CityName TEXT, "
    "PRIMARY KEY (AreaKey, CityKey));"
    "CREATE TABLE T03_POST (ID INTEGER PRIMARY KEY AUTOINCREMENT, AreaKey INTEGER, "
    "CityKey INTEGER, PostNum TEXT, AddressCheck INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO T00_DATA (ShopID) VALUES ('13001021');"
    "INSERT INTO T01_AREA VALUES (13, '東京都');"
    "INSERT INTO T02_CITY VALUES (13, 1, '千代田区'), (13, 2, '中央区');"
    "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 1, '1000001'), "
    "(13, 2, '1030000');"
    "PRAGMA user_version = 300;";

void Execute(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) __builtin_trap();
}

// The folder's database as every input starts from it, and its reference rows as text.
const std::string& FolderDatabaseBytes(const fs::path& file) {
  static const std::string bytes = [&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) __builtin_trap();
    Execute(db, std::string(kSchema));
    sqlite3_close(db);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// The folder's tables as text, one piece a table in a fixed order (the three reference tables,
// the history, the data version), and the reference rows the checks would refuse.
struct FolderRows {
  std::vector<std::string> tables;
  long long unsound = 0;
};

FolderRows ReadFolderRows(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    __builtin_trap();
  FolderRows rows;
  const auto query = [db](const char* sql) {
    std::string text;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) __builtin_trap();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* value = sqlite3_column_text(stmt, c);
        text.append(value ? reinterpret_cast<const char*>(value) : "").push_back('|');
      }
      text.push_back('\n');
    }
    sqlite3_finalize(stmt);
    return text;
  };
  for (const char* sql :
       {"SELECT quote(AreaKey), quote(AreaName) FROM T01_AREA ORDER BY 1",
        "SELECT quote(AreaKey), quote(CityKey), quote(CityName) FROM T02_CITY ORDER BY 1, 2",
        "SELECT quote(ID), quote(AreaKey), quote(CityKey), quote(PostNum), quote(AddressCheck) "
        "FROM T03_POST ORDER BY 1",
        "SELECT quote(ID), quote(ShopID) FROM T00_DATA ORDER BY 1", "PRAGMA user_version"})
    rows.tables.push_back(query(sql));
  rows.unsound = std::strtoll(
      query("SELECT (SELECT count(*) FROM T01_AREA WHERE typeof(AreaKey) <> 'integer' OR "
            "AreaKey NOT BETWEEN 1 AND 47 OR typeof(AreaName) <> 'text' OR trim(AreaName) = '')"
            " + (SELECT count(*) FROM T02_CITY WHERE typeof(AreaKey) <> 'integer' OR AreaKey "
            "NOT BETWEEN 1 AND 47 OR typeof(CityKey) <> 'integer' OR CityKey < 1 OR "
            "typeof(CityName) <> 'text' OR trim(CityName) = '')"
            " + (SELECT count(*) FROM T03_POST WHERE typeof(AreaKey) <> 'integer' OR AreaKey "
            "NOT BETWEEN 1 AND 47 OR typeof(CityKey) <> 'integer' OR CityKey < 1 OR "
            "typeof(PostNum) <> 'text' OR PostNum NOT GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9]' "
            "OR typeof(AddressCheck) <> 'integer')")
          .c_str(),
      nullptr, 10);
  sqlite3_close(db);
  return rows;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find(separator, begin);
    pieces.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return pieces;
    begin = end + 1;
  }
}

void BindValue(sqlite3_stmt* stmt, int index, std::string_view value) {
  const std::string_view text = value.empty() ? value : value.substr(1);
  switch (value.empty() ? 'n' : value.front()) {
    case 'i': {
      long long number = 0;
      std::from_chars(text.data(), text.data() + text.size(), number);
      sqlite3_bind_int64(stmt, index, number);
      break;
    }
    case 'r':
      sqlite3_bind_double(stmt, index, std::strtod(std::string(text).c_str(), nullptr));
      break;
    case 't':
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    case 'b':
      sqlite3_bind_blob(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_bind_null(stmt, index);
  }
}

// A source database of the three tables (columns without a type, so that any value is kept as
// given) holding the rows the text lists.
void WriteRowsSource(std::string_view text, const fs::path& file) {
  fs::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) __builtin_trap();
  Execute(db,
          "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA page_size = 512;"
          "CREATE TABLE T01_AREA (AreaKey, AreaName);"
          "CREATE TABLE T02_CITY (AreaKey, CityKey, CityName);"
          "CREATE TABLE T03_POST (ID INTEGER PRIMARY KEY, AreaKey, CityKey, PostNum, "
          "AddressCheck);"
          "BEGIN");
  for (std::string_view line : Split(text, '\n')) {
    if (line.size() > 2 && line.substr(0, 2) == "v ") {
      long long version = 0;
      std::from_chars(line.data() + 2, line.data() + line.size(), version);
      Execute(db, "PRAGMA user_version = " + std::to_string(static_cast<int>(version)));
      continue;
    }
    if (line.size() > 2 && line.substr(0, 2) == "x ") {
      // A statement the source may hold, good or bad: its failure is the source's.
      sqlite3_exec(db, std::string(line.substr(2)).c_str(), nullptr, nullptr, nullptr);
      continue;
    }
    const std::vector<std::string_view> values = Split(line, '|');
    const char* insert = nullptr;
    int columns = 0;
    if (values[0] == "A") {
      insert = "INSERT INTO T01_AREA VALUES (?, ?)";
      columns = 2;
    } else if (values[0] == "C") {
      insert = "INSERT INTO T02_CITY VALUES (?, ?, ?)";
      columns = 3;
    } else if (values[0] == "P") {
      insert = "INSERT OR IGNORE INTO T03_POST VALUES (?, ?, ?, ?, ?)";
      columns = 5;
    } else {
      continue;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr) != SQLITE_OK) continue;
    for (int c = 0; c < columns; ++c)
      BindValue(stmt, c + 1, static_cast<std::size_t>(c) + 1 < values.size() ? values[c + 1] : "n");
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const fs::path folder =
      fs::temp_directory_path() / ("zlv-fuzz-reference-update-" + std::to_string(getpid()));
  static const fs::path database = folder / "zlv_data.db";
  static const fs::path source = folder / "source.db";
  static const fs::path pristine = folder / "pristine.db";
  fs::create_directories(folder);
  const std::string& start = FolderDatabaseBytes(pristine);
  static const FolderRows startRows = ReadFolderRows(pristine);
  {
    std::ofstream out(database, std::ios::binary | std::ios::trunc);
    out.write(start.data(), static_cast<std::streamsize>(start.size()));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    WriteRowsSource(bytes, source);
  } else {
    std::ofstream out(source, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  zlv::ReferenceUpdateOptions options;
  options.allowOlder = (data[0] & 2) != 0;
  options.workLimit = 2'000'000;
  bool updated = false;
  try {
    const zlv::ReferenceUpdate update = zlv::UpdateReferenceData(database, source, options);
    updated = update.outcome == zlv::ReferenceUpdate::Outcome::kUpdated;
    for (const zlv::ReferenceTableChange& change : update.tables) zlv::DescribeTableChange(change);
  } catch (const zlv::StoreError& e) {
    if (std::string_view(e.what()).empty()) __builtin_trap();
  }
  const FolderRows rows = ReadFolderRows(database);
  // Refused: the folder's database as it was. Taken: only sound rows, in every table. The
  // user's history is never the source's to change.
  if (!updated && rows.tables != startRows.tables) __builtin_trap();
  if (rows.unsound != 0 || rows.tables[3] != startRows.tables[3]) __builtin_trap();
  for (std::size_t table = 0; table < 3; ++table)
    if (rows.tables[table].empty()) __builtin_trap();
  return 0;
}
