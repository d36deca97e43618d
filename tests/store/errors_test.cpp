// A database that is missing, is not a database or lacks a table gives a StoreError that says
// so, never a crash, and a missing file is never created.
#include <gtest/gtest.h>

#include <string>

#include "store_fixture.h"

namespace zlv::test {
namespace {

std::string ErrorOf(Store& store) {
  try {
    store.PrefectureList();
  } catch (const StoreError& e) {
    return e.what();
  }
  return "no error";
}

TEST(StoreErrorsTest, MissingFileIsReportedAndNotCreated) {
  TempDir dir;
  const auto file = dir / "db" / "zlv_data.db";
  Store store(file);  // nothing is opened yet
  const std::string error = ErrorOf(store);
  EXPECT_NE(error.find("データベースファイルが見つかりません"), std::string::npos) << error;
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THROW(store.InsertPostalCode(1, 1, "0600001"), StoreError);

  // Once the file is there the same store opens it.
  std::filesystem::create_directories(file.parent_path());
  Store::CreateSchema(file);
  EXPECT_TRUE(store.PrefectureList().empty());
}

TEST(StoreErrorsTest, FileThatIsNotADatabase) {
  TempDir dir;
  const auto file = dir / "zlv_data.db";
  WriteFile(file, std::string(4096, 'x'));
  Store store(file);
  const std::string error = ErrorOf(store);
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(file), std::string(4096, 'x'));
}

class MissingTableTest : public StoreFixture {};

TEST_F(MissingTableTest, StatementNamesTheMissingTable) {
  Exec("DROP TABLE T00_DATA");
  Store store(file());
  try {
    store.ShopKnown("a");
    FAIL() << "no error";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table: T00_DATA"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(store.PrefectureList().empty());  // the other tables still work
}

}  // namespace
}  // namespace zlv::test
