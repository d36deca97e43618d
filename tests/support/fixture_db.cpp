/*
 * Writes a small SQLite reference database for tests and runs SQL on such files. WriteFixtureDb
 * recreates the file, makes four tables and fills them from kPrefectureNames and kCities inside
 * one transaction. ExecSql and QuerySql each open an existing file, run their SQL and close it
 * again, and every failure surfaces as std::runtime_error.
 */
#include "fixture_db.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "common/reference_lists.h"

namespace zlv::test {
namespace {

// The message SQLite allocated is copied before it is freed, and "?" is used when there is none.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

struct FixtureCity {
  int area, city;
  const char* name;
  int firstCode, count;
};

constexpr FixtureCity kCities[] = {
    {1, 1, "札幌市中央区", 600000, 8}, {5, 1, "秋田市", 100000, 6},
    {13, 1, "千代田区", 1000000, 15},  {13, 2, "中央区", 1030000, 10},
    {13, 3, "府中市", 1830000, 6},     {34, 1, "府中市", 7260000, 5},
};

}  // namespace

void WriteFixtureDb(const std::filesystem::path& file) {
  // An earlier file is removed so that CREATE TABLE does not fail on tables already there.
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create db");
  Exec(db,
       "CREATE TABLE T00_DATA (ID INTEGER PRIMARY KEY AUTOINCREMENT, ShopID TEXT UNIQUE);"
       "CREATE TABLE T01_AREA (AreaKey INTEGER PRIMARY KEY, AreaName TEXT);"
       "CREATE TABLE T02_CITY (AreaKey INTEGER, CityKey INTEGER, CityName TEXT);"
       "CREATE TABLE T03_POST (ID INTEGER PRIMARY KEY AUTOINCREMENT, AreaKey INTEGER, "
       "CityKey INTEGER, PostNum TEXT, AddressCheck INTEGER DEFAULT 0);"
       "BEGIN;");
  // Area keys are positions in kPrefectureNames, counted from 1.
  for (std::size_t i = 0; i < kPrefectureNames.size(); ++i) {
    Exec(db, "INSERT INTO T01_AREA VALUES (" + std::to_string(i + 1) + ", '" +
                 std::string(kPrefectureNames[i]) + "');");
  }
  for (const FixtureCity& c : kCities) {
    Exec(db, "INSERT INTO T02_CITY VALUES (" + std::to_string(c.area) + ", " +
                 std::to_string(c.city) + ", '" + c.name + "');");
    for (int n = 0; n < c.count; ++n) {
      char code[8];
      // Codes are zero-padded to seven digits: 600000 becomes "0600000", and area 13 city 1 runs
      // from "1000000" to "1000014".
      std::snprintf(code, sizeof code, "%07d", c.firstCode + n);
      // Only area 13, city 1, n = 3 (the code "1000003") gets AddressCheck 1.
      Exec(db, "INSERT INTO T03_POST (AreaKey, CityKey, PostNum, AddressCheck) VALUES (" +
                   std::to_string(c.area) + ", " + std::to_string(c.city) + ", '" + code + "', " +
                   (c.area == 13 && c.city == 1 && n == 3 ? "1" : "0") + ");");
    }
  }
  // A postal code that two cities share.
  Exec(db, "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 2, '1000005');");
  // Ends the transaction opened by the BEGIN sent with the CREATE statements, so all rows are
  // committed together.
  Exec(db, "COMMIT;");
  sqlite3_close(db);
}

void ExecSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file fails rather than becoming a new empty database. The
  // handle is closed on failure too, as SQLite may have allocated one.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  try {
    Exec(db, sql);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}

std::string QuerySql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  // Opened for writing: a database left by a killed process may hold a transaction's journal,
  // which the first reader must roll back (a read-only reader is refused then).
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message + " (" + file.string() + ")");
  }
  std::string rows;
  int step = SQLITE_ROW;
  // A NULL value gives an empty line: the rows "a" and NULL yield "a", a line end, and another
  // line end.
  while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    rows += text ? reinterpret_cast<const char*>(text) : "";
    rows += "\n";
  }
  sqlite3_finalize(stmt);
  // Anything but SQLITE_DONE means the loop ended on an error, and the rows read so far are
  // dropped.
  if (step != SQLITE_DONE) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message + " (" + file.string() + ")");
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace zlv::test
