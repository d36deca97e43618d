// The reference tables replaced from a newer database with the history kept, the refusals that
// change nothing, and the data version that decides what is newer.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fixture_db.h"
#include "store/reference_update.h"
#include "store/rows.h"
#include "store/store.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

TEST(DataVersionTest, ThreeNumbersUpTo99) {
  const struct {
    const char* version;
    std::optional<int> expected;
  } cases[] = {
      {"1.2.3", 10203},          {"0.3.5", 305},
      {"99.99.99", 999999},      {"10.0.0", 100000},
      {"", std::nullopt},        {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt}, {"1.2.3-beta.1", std::nullopt},
      {"100.0.0", std::nullopt}, {"1..3", std::nullopt},
      {"v1.2.3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DataVersionOf(c.version), c.expected) << c.version;
}

TEST(DataVersionTest, TheBuiltDatabaseCarriesThePinnedPackagesVersion) {
  const fs::path built = Store::DatabasePath(ZLV_BUILD_DIR "/bin");
  if (!fs::exists(built)) GTEST_SKIP() << "not built: " << built;
  // data/fetch-refdata.sh pins version 0.3.5; a new pin changes this on purpose.
  EXPECT_EQ(ReadDataVersion(built), 305);
}

class ReferenceUpdateTest : public ::testing::Test {
 protected:
  ReferenceUpdateTest() {
    WriteFixtureDb(database_);
    ExecSql(database_, "INSERT INTO T00_DATA (ShopID) VALUES ('S1'), ('S2');");
    // The newer data: 府中市 of Tokyo renamed, one city added with a postal code of its own.
    WriteFixtureDb(source_);
    ExecSql(source_,
            "UPDATE T02_CITY SET CityName = '調布市' WHERE AreaKey = 13 AND CityKey = 3;"
            "INSERT INTO T02_CITY VALUES (13, 4, '新宿区');"
            "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 4, '1600000');"
            "PRAGMA user_version = 10203;");
    citiesBefore_ = Cities(database_);
    postsBefore_ = Posts(database_);
  }
  std::string Cities(const fs::path& db) const {
    return QuerySql(db,
                    "SELECT AreaKey || '/' || CityKey || ' ' || CityName FROM T02_CITY "
                    "ORDER BY AreaKey, CityKey");
  }
  std::string Posts(const fs::path& db) const {
    return QuerySql(db,
                    "SELECT ID || ',' || AreaKey || ',' || CityKey || ',' || PostNum || ',' "
                    "|| AddressCheck FROM T03_POST ORDER BY ID");
  }
  void ExpectUnchanged() {
    EXPECT_EQ(ReadDataVersion(database_), 0);
    EXPECT_EQ(Cities(database_), citiesBefore_);
    EXPECT_EQ(Posts(database_), postsBefore_);
  }

  TempDir dir_;
  const fs::path database_ = dir_ / "zlv_data.db";
  const fs::path source_ = dir_ / "newer.db";
  std::string citiesBefore_;
  std::string postsBefore_;
};

TEST_F(ReferenceUpdateTest, ReplacesTheReferenceRowsKeepsTheHistoryAndCounts) {
  const std::string sourceBytes = ReadFile(source_);
  const ReferenceUpdate update = UpdateReferenceData(database_, source_);
  ASSERT_EQ(update.outcome, ReferenceUpdate::Outcome::kUpdated);
  EXPECT_EQ(update.fromVersion, 0);
  EXPECT_EQ(update.toVersion, 10203);
  EXPECT_EQ(ReadDataVersion(database_), 10203);
  EXPECT_EQ(Cities(database_), Cities(source_));
  EXPECT_EQ(Posts(database_), Posts(source_));
  EXPECT_EQ(QuerySql(database_, "SELECT ShopID FROM T00_DATA ORDER BY ID"), "S1\nS2\n");
  EXPECT_EQ(ReadFile(source_), sourceBytes);

  ASSERT_EQ(update.tables.size(), 3u);
  EXPECT_EQ(DescribeTableChange(update.tables[0]),
            "都道府県 (T01_AREA): 47 → 47 件（追加 0、削除 0、変更 0）");
  EXPECT_EQ(DescribeTableChange(update.tables[1]),
            "市区町村 (T02_CITY): 6 → 7 件（追加 1、削除 0、変更 1）");
  EXPECT_EQ(DescribeTableChange(update.tables[2]),
            "郵便番号 (T03_POST): 51 → 52 件（追加 1、削除 0）");

  EXPECT_EQ(UpdateReferenceData(database_, source_).outcome,
            ReferenceUpdate::Outcome::kAlreadyCurrent);
}

// The same version, but a postal table the user rebuilt (other rows, other order): replaced.
TEST_F(ReferenceUpdateTest, ARebuiltPostalTableOfTheSameVersionIsReplaced) {
  ExecSql(source_, "PRAGMA user_version = 0;");
  UpdateReferenceData(database_, source_);
  ExecSql(database_,
          "DELETE FROM T03_POST WHERE AreaKey = 5; UPDATE T03_POST SET AddressCheck = 1;");
  const ReferenceUpdate update = UpdateReferenceData(database_, source_);
  EXPECT_EQ(update.outcome, ReferenceUpdate::Outcome::kUpdated);
  EXPECT_EQ(update.tables[2].added, 6);
  EXPECT_EQ(Posts(database_), Posts(source_));
}

TEST_F(ReferenceUpdateTest, ARecordedRunChangesNothing) {
  Store(database_).StartRunRecord(RunRecord{});
  EXPECT_EQ(UpdateReferenceData(database_, source_).outcome,
            ReferenceUpdate::Outcome::kRunRecorded);
  ExpectUnchanged();
}

TEST_F(ReferenceUpdateTest, ABadSourceIsRefusedNamingItAndChangesNothing) {
  WriteFile(dir_ / "text.db", "not a database, just text long enough to have a header\n");
  WriteFixtureDb(dir_ / "nopost.db");
  ExecSql(dir_ / "nopost.db", "DROP TABLE T03_POST;");
  WriteFixtureDb(dir_ / "empty.db");
  ExecSql(dir_ / "empty.db", "DELETE FROM T02_CITY;");
  fs::create_hard_link(database_, dir_ / "same.db");
  const fs::path sources[] = {dir_ / "missing.db", dir_.path(),      database_,
                              dir_ / "same.db",    dir_ / "text.db", dir_ / "nopost.db",
                              dir_ / "empty.db"};
  for (const fs::path& source : sources) {
    try {
      UpdateReferenceData(database_, source);
      ADD_FAILURE() << "accepted " << source;
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(source.string()), std::string::npos) << e.what();
    }
    ExpectUnchanged();
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing.db"));
}

}  // namespace
}  // namespace zlv::test
