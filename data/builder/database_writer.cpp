/*
 * Validates the loaded reference data, then writes it into an existing database file inside one
 * transaction. Prefectures are checked against the fixed prefecture list, and every municipality
 * gets its (AreaKey, CityKey) pair before the file is opened, so bad data throws without touching
 * the database. City and postal rows both take their keys from that one map. The Connection guard
 * closes the handle on every exit, and a throw before COMMIT leaves nothing committed.
 */
#include "database_writer.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/reference_lists.h"
#include "store/sqlite_statement.h"
#include "store/store.h"

namespace zlv::refdata {
namespace {

// Closes the connection however the writing ends.
struct Connection {
  explicit Connection(const std::filesystem::path& file) {
    // Without SQLITE_OPEN_CREATE the file must already exist, so the schema has to be created
    // before this is called.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      std::string message = DescribeSqliteError(db, "cannot open " + file.string());
      // The message is read before closing, because closing releases the handle that holds the
      // error text.
      sqlite3_close(db);
      throw StoreError(message);
    }
  }
  ~Connection() { sqlite3_close(db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* db = nullptr;
};

void CheckPrefectures(const std::vector<Prefecture>& prefectures) {
  if (prefectures.size() != kPrefectureNames.size()) {
    throw std::runtime_error("expected 47 prefectures, found " +
                             std::to_string(prefectures.size()));
  }
  for (std::size_t i = 0; i < prefectures.size(); ++i) {
    const auto& prefecture = prefectures[i];
    // Position and code must agree: index 0 must be code 1 with the first listed name, index 1
    // code 2, and so on.
    if (prefecture.code != static_cast<int>(i + 1) || prefecture.name != kPrefectureNames[i]) {
      throw std::runtime_error("prefecture " + std::to_string(prefecture.code) + " " +
                               prefecture.name + " differs from the prefecture list");
    }
  }
}

// (AreaKey, CityKey) of every municipality: its prefecture and its rank by code within it.
std::map<int, std::pair<int, int>> NumberCities(const std::vector<Municipality>& municipalities) {
  std::map<int, std::pair<int, int>> keys;
  std::map<int, int> lastRank;
  std::set<std::pair<int, std::string>> names;
  for (const auto& municipality : municipalities) {
    // The prefecture is the code's leading digits, so 5201 / 1000 gives AreaKey 5.
    const int areaKey = municipality.code / 1000;
    if (areaKey < 1 || areaKey > kPrefectureCount) {
      throw std::runtime_error("municipality " + std::to_string(municipality.code) +
                               " has no prefecture");
    }
    // Names may repeat across prefectures but not within one, because the set is keyed on the
    // (prefecture, name) pair.
    if (!names.emplace(areaKey, municipality.name).second) {
      throw std::runtime_error("city name " + municipality.name + " repeats in prefecture " +
                               std::to_string(areaKey));
    }
    // The rank for a prefecture starts at 0, so the first municipality seen in prefecture 5 gets
    // CityKey 1 and the next one gets 2.
    keys[municipality.code] = {areaKey, ++lastRank[areaKey]};
  }
  return keys;
}

}  // namespace

WrittenCounts WriteReferenceData(const ReferenceData& data, int dataVersion,
                                 const std::filesystem::path& databaseFile) {
  CheckPrefectures(data.prefectures);
  const auto cityKeys = NumberCities(data.municipalities);

  Connection connection(databaseFile);
  sqlite3* db = connection.db;
  // Every insert below belongs to this transaction, so the file gains rows only when COMMIT runs.
  SqliteStatement(db, "BEGIN").Run();
  WrittenCounts counts;

  SqliteStatement area(db, "INSERT INTO T01_AREA (AreaKey, AreaName) VALUES (?, ?)");
  for (const auto& prefecture : data.prefectures) {
    area.Bind(1, prefecture.code);
    area.Bind(2, prefecture.name);
    area.Run();
    // Reset lets the same prepared statement take the next row's bindings.
    area.Reset();
    ++counts.prefectures;
  }

  SqliteStatement city(db, "INSERT INTO T02_CITY (AreaKey, CityKey, CityName) VALUES (?, ?, ?)");
  for (const auto& municipality : data.municipalities) {
    const auto [areaKey, cityKey] = cityKeys.at(municipality.code);
    city.Bind(1, areaKey);
    city.Bind(2, cityKey);
    city.Bind(3, municipality.name);
    city.Run();
    city.Reset();
    ++counts.cities;
  }

  SqliteStatement post(db, "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (?, ?, ?)");
  for (const auto& postalCode : data.postalCodes) {
    // If a postal code names a municipality that was never numbered, at() throws and the
    // transaction is never committed.
    const auto [areaKey, cityKey] = cityKeys.at(postalCode.municipalityCode);
    post.Bind(1, areaKey);
    post.Bind(2, cityKey);
    post.Bind(3, postalCode.digits);
    post.Run();
    post.Reset();
    ++counts.postalCodes;
  }

  // A pragma takes no parameter; the value is a number, never text.
  SqliteStatement(db, "PRAGMA user_version = " + std::to_string(dataVersion)).Run();
  SqliteStatement(db, "COMMIT").Run();
  return counts;
}

}  // namespace zlv::refdata
