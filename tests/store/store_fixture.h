// A fresh database file with the empty schema for every test, plus a way to put rows in
// (and take tables away) behind the store's back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "store/store.h"
#include "temp_dir.h"

namespace zlv::test {

class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture() : file_(dir_ / "zlv_data.db") { Store::CreateSchema(file_); }

  // Runs fixed SQL (UTF-8) directly on the file.
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  const std::filesystem::path& file() const { return file_; }

 private:
  TempDir dir_;
  std::filesystem::path file_;
};

}  // namespace zlv::test
