/*
 * Loads the reference SQLite database read-only into in-memory vectors and maps, and answers
 * lookups from them. Load reads areas first, then cities, indexing each by its (area, city) key
 * pair. It then gives every city a full-name key and a CP932 copy of its name, and finally reads
 * postal rows, linking each to its city and to the first row of its postal code. The order is
 * required: full names need the areas, and rows need the city index. Statement and database
 * handles are released by their unique_ptr deleters on every exit, including throws.
 */
#include "sim/reference_data.h"

#include <sqlite3.h>

#include "common/cp932.h"

#include <memory>
#include <stdexcept>

namespace zlv::sim {
namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Compiles one statement; a failure, such as a missing table, throws with SQLite's own message,
// which is how Load reports a table the file lacks.
Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("reference database: ") + sqlite3_errmsg(db));
  }
  return Stmt(raw, &sqlite3_finalize);
}

// A NULL column gives a null pointer here, so it is turned into an empty string rather than being
// passed to std::string.
std::string Text(sqlite3_stmt* st, int col) {
  const unsigned char* p = sqlite3_column_text(st, col);
  return p ? reinterpret_cast<const char*>(p) : "";
}

}  // namespace

ReferenceData ReferenceData::Load(const std::filesystem::path& dbFile) {
  // Checked first so that a missing file is reported by name as not found, not as a failed open.
  if (!std::filesystem::exists(dbFile)) {
    throw std::runtime_error("reference database not found: " + dbFile.string());
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(dbFile.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Wrapped before rc is checked because sqlite3_open_v2 can hand back a handle even on failure,
  // and that handle still has to be closed.
  Db db(raw, &sqlite3_close);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + dbFile.string());

  ReferenceData data;
  {
    Stmt st = Prepare(db.get(), "SELECT AreaKey, AreaName FROM T01_AREA ORDER BY AreaKey");
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      data.areas_.push_back({sqlite3_column_int(st.get(), 0), Text(st.get(), 1)});
    }
  }
  {
    Stmt st = Prepare(db.get(),
                      "SELECT AreaKey, CityKey, CityName FROM T02_CITY ORDER BY AreaKey, CityKey");
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      City c;
      c.areaKey = sqlite3_column_int(st.get(), 0);
      c.cityKey = sqlite3_column_int(st.get(), 1);
      c.name = Text(st.get(), 2);
      // The index is taken before push_back, so it equals the new city's position; a repeated
      // (area, city) pair points at the later row.
      data.cityIndex_[{c.areaKey, c.cityKey}] = data.cities_.size();
      data.cities_.push_back(std::move(c));
    }
  }
  // Runs after all areas are loaded; an unknown area key gives an empty prefix, so the full name
  // is then the city name alone. emplace keeps the first city when two full names coincide.
  for (std::size_t i = 0; i < data.cities_.size(); ++i) {
    const City& c = data.cities_[i];
    data.cityByFullName_.emplace(data.AreaName(c.areaKey) + c.name, i);
    // Pushed in the same loop as the full names, so entry i always matches cities_[i].
    data.cityNamesCp932_.push_back(cp932::FromUtf8(c.name));
  }
  {
    Stmt st = Prepare(
        db.get(), "SELECT ID, AreaKey, CityKey, PostNum, AddressCheck FROM T03_POST ORDER BY ID");
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
      PostRow r;
      r.id = sqlite3_column_int64(st.get(), 0);
      r.areaKey = sqlite3_column_int(st.get(), 1);
      r.cityKey = sqlite3_column_int(st.get(), 2);
      r.postNum = Text(st.get(), 3);
      r.addressCheck = sqlite3_column_int(st.get(), 4);
      auto city = data.FindCity(r.areaKey, r.cityKey);
      if (!city) continue;  // a row of no known city can never be a target
      r.city = *city;
      // posts_.size() before the push is the new row's index; rows arrive in ID order, so each
      // city's list ascends by ID.
      data.cities_[*city].rows.push_back(data.posts_.size());
      // emplace ignores later duplicates, so a code held by rows with IDs 5 and 9 maps to the row
      // with ID 5.
      data.firstRow_.emplace(r.postNum, data.posts_.size());
      data.posts_.push_back(std::move(r));
    }
  }
  return data;
}

// Linear scan in AreaKey order; the first area with the key wins.
const Area* ReferenceData::FindArea(int key) const {
  for (const Area& a : areas_) {
    if (a.key == key) return &a;
  }
  return nullptr;
}

std::string ReferenceData::AreaName(int key) const {
  const Area* a = FindArea(key);
  return a ? a->name : std::string();
}

std::optional<std::size_t> ReferenceData::FindCity(int areaKey, int cityKey) const {
  auto it = cityIndex_.find({areaKey, cityKey});
  if (it == cityIndex_.end()) return std::nullopt;
  return it->second;
}

// Linear scan with an exact byte comparison; the first match in cities_ order wins.
std::optional<std::size_t> ReferenceData::FindCityByName(int areaKey, std::string_view name) const {
  for (std::size_t i = 0; i < cities_.size(); ++i) {
    if (cities_[i].areaKey == areaKey && cities_[i].name == name) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> ReferenceData::FindCityByFullName(std::string_view fullName) const {
  // The transparent comparator lets a string_view be looked up without building a std::string.
  auto it = cityByFullName_.find(fullName);
  if (it == cityByFullName_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> ReferenceData::FirstRowOf(std::string_view postNum) const {
  auto it = firstRow_.find(postNum);
  if (it == firstRow_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zlv::sim
