// A database file with a few prefectures, cities and postal codes, for the run's store side.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "store/store.h"
#include "temp_dir.h"

namespace zlv::test {

// Each test gets a new folder with db/ inside, the store's own schema, four prefectures, six
// cities and seven postal codes. 府中市 is a city of both area 13 and area 34.
class RunDbFixture : public ::testing::Test {
 protected:
  RunDbFixture() {
    std::filesystem::create_directories(dir_.path() / "db");
    Store::CreateSchema(DatabaseFile());
    // Rows go in out of area and code order. City (27, 2) has no postal code, and only 1000002 has
    // AddressCheck 1.
    Exec(
        "INSERT INTO T01_AREA VALUES (13, '東京都'), (14, '神奈川県'), (27, '大阪府'),"
        " (34, '広島県');"
        "INSERT INTO T02_CITY VALUES (13, 1, '千代田区'), (13, 2, '府中市'), (14, 1, '横浜市中区'),"
        " (27, 1, '大阪市北区'), (27, 2, '府中町'), (34, 1, '府中市');"
        "INSERT INTO T03_POST (AreaKey, CityKey, PostNum, AddressCheck) VALUES"
        " (14, 1, '2310001', 0), (13, 1, '1000001', 0), (13, 1, '1000002', 1),"
        " (13, 2, '1830001', 0), (27, 1, '5300001', 0), (13, 1, '1000003', 0),"
        " (34, 1, '7260001', 0);");
  }

  std::filesystem::path ProgramFolder() const { return dir_.path(); }
  std::filesystem::path DatabaseFile() const { return Store::DatabasePath(dir_.path()); }

  // Runs fixed SQL (UTF-8) directly on the file.
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseFile().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    // The connection is closed before the check. A failed ASSERT returns only from Exec, so the
    // constructor goes on while the test is marked failed.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

 private:
  TempDir dir_;
};

}  // namespace zlv::test
