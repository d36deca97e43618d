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

// The expected numbers are the major, minor and patch parts combined as major*10000 + minor*100 +
// patch, so "1.2.3" gives 1*10000 + 2*100 + 3 = 10203. Anything that is not exactly three
// dot-separated numbers of 0 to 99 gives std::nullopt, including empty parts, prefixes and
// suffixes.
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
  // Store::DatabasePath puts the file under db/ of the given folder, so this looks for
  // bin/db/zlv_data.db in the build tree.
  const fs::path built = Store::DatabasePath(ZLV_BUILD_DIR "/bin");
  // The test is skipped, not failed, when the database has not been built.
  if (!fs::exists(built)) GTEST_SKIP() << "not built: " << built;
  // data/fetch-refdata.sh pins version 0.3.5; a new pin changes this on purpose.
  EXPECT_EQ(ReadDataVersion(built), 305);
}

class ReferenceUpdateTest : public ::testing::Test {
 protected:
  // database_ stands for the user's file: reference rows at data version 0, plus two shops in the
  // T00_DATA history that every update must keep. source_ is the same fixture, changed and stamped
  // 10203 so that it counts as newer.
  ReferenceUpdateTest() {
    WriteFixtureDb(database_);
    ExecSql(database_, "INSERT INTO T00_DATA (ShopID) VALUES ('S1'), ('S2');");
    // The newer data: 府中市 of Tokyo renamed, one city added with a postal code of its own.
    WriteFixtureDb(source_);
    // One rename and one added city with one postal code. These give the expected counts below:
    // cities 6 → 7 with 1 added and 1 changed, and postal codes 51 → 52.
    ExecSql(source_,
            "UPDATE T02_CITY SET CityName = '調布市' WHERE AreaKey = 13 AND CityKey = 3;"
            "INSERT INTO T02_CITY VALUES (13, 4, '新宿区');"
            "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 4, '1600000');"
            "PRAGMA user_version = 10203;");
    // The snapshots are taken after both files are written, so ExpectUnchanged compares against
    // the database as the test began.
    citiesBefore_ = Cities(database_);
    postsBefore_ = Posts(database_);
  }
  // Each table is folded into one string in key order, so a single comparison covers every row and
  // its order.
  std::string Cities(const fs::path& db) const {
    return QuerySql(db,
                    "SELECT AreaKey || '/' || CityKey || ' ' || CityName FROM T02_CITY "
                    "ORDER BY AreaKey, CityKey");
  }
  // ID is part of each line, so the replaced postal table must match the source's IDs as well as
  // its values.
  std::string Posts(const fs::path& db) const {
    return QuerySql(db,
                    "SELECT ID || ',' || AreaKey || ',' || CityKey || ',' || PostNum || ',' "
                    "|| AddressCheck FROM T03_POST ORDER BY ID");
  }
  // This checks the data version and the two reference tables only; the T00_DATA history is
  // checked where an update succeeds.
  void ExpectUnchanged() {
    EXPECT_EQ(ReadDataVersion(database_), 0);
    EXPECT_EQ(Cities(database_), citiesBefore_);
    EXPECT_EQ(Posts(database_), postsBefore_);
  }

  // dir_ must be declared before the paths below, because members are initialized in declaration
  // order and both paths are built from it.
  TempDir dir_;
  const fs::path database_ = dir_ / "zlv_data.db";
  const fs::path source_ = dir_ / "newer.db";
  std::string citiesBefore_;
  std::string postsBefore_;
};

TEST_F(ReferenceUpdateTest, ReplacesTheReferenceRowsKeepsTheHistoryAndCounts) {
  // The source's bytes are kept so the test can show that the update only reads the source.
  const std::string sourceBytes = ReadFile(source_);
  const ReferenceUpdate update = UpdateReferenceData(database_, source_);
  // This is an ASSERT because the tables[] indexing further down needs a completed update.
  ASSERT_EQ(update.outcome, ReferenceUpdate::Outcome::kUpdated);
  EXPECT_EQ(update.fromVersion, 0);
  EXPECT_EQ(update.toVersion, 10203);
  EXPECT_EQ(ReadDataVersion(database_), 10203);
  EXPECT_EQ(Cities(database_), Cities(source_));
  EXPECT_EQ(Posts(database_), Posts(source_));
  // The shop history rows survive the replacement, still in ID order.
  EXPECT_EQ(QuerySql(database_, "SELECT ShopID FROM T00_DATA ORDER BY ID"), "S1\nS2\n");
  EXPECT_EQ(ReadFile(source_), sourceBytes);

  // The three changes come in the order prefectures, cities, postal codes.
  ASSERT_EQ(update.tables.size(), 3u);
  EXPECT_EQ(DescribeTableChange(update.tables[0]),
            "都道府県 (T01_AREA): 47 → 47 件（追加 0、削除 0、変更 0）");
  EXPECT_EQ(DescribeTableChange(update.tables[1]),
            "市区町村 (T02_CITY): 6 → 7 件（追加 1、削除 0、変更 1）");
  // The postal code line has no changed count, only added and deleted.
  EXPECT_EQ(DescribeTableChange(update.tables[2]),
            "郵便番号 (T03_POST): 51 → 52 件（追加 1、削除 0）");

  // A second run against the same source now finds equal versions and reports kAlreadyCurrent.
  EXPECT_EQ(UpdateReferenceData(database_, source_).outcome,
            ReferenceUpdate::Outcome::kAlreadyCurrent);
}

// The same version, but a postal table the user rebuilt (other rows, other order): replaced.
TEST_F(ReferenceUpdateTest, ARebuiltPostalTableOfTheSameVersionIsReplaced) {
  // Setting the source to version 0 makes it the same version as the database, so the following
  // update is a same-version one whose result is not checked here.
  ExecSql(source_, "PRAGMA user_version = 0;");
  UpdateReferenceData(database_, source_);
  // This simulates a rebuild: it removes the AreaKey 5 rows and sets AddressCheck on all the rest,
  // so the table differs from the source at the same version.
  ExecSql(database_,
          "DELETE FROM T03_POST WHERE AreaKey = 5; UPDATE T03_POST SET AddressCheck = 1;");
  const ReferenceUpdate update = UpdateReferenceData(database_, source_);
  EXPECT_EQ(update.outcome, ReferenceUpdate::Outcome::kUpdated);
  // The expected 6 added rows follow from the AreaKey 5 deletion above.
  EXPECT_EQ(update.tables[2].added, 6);
  EXPECT_EQ(Posts(database_), Posts(source_));
}

TEST_F(ReferenceUpdateTest, ARecordedRunChangesNothing) {
  // A temporary Store records one run in the database. The update must then refuse with
  // kRunRecorded and touch nothing.
  Store(database_).StartRunRecord(RunRecord{});
  EXPECT_EQ(UpdateReferenceData(database_, source_).outcome,
            ReferenceUpdate::Outcome::kRunRecorded);
  ExpectUnchanged();
}

// The sources cover a missing path, a directory, the database itself, a hard link to it under
// another name, a text file, a file lacking T03_POST and one with an empty T02_CITY.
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
      // Every refusal must name the path it was given.
      EXPECT_NE(std::string(e.what()).find(source.string()), std::string::npos) << e.what();
    }
    ExpectUnchanged();
  }
  // A refused missing source must not be created by the attempt.
  EXPECT_FALSE(fs::exists(dir_ / "missing.db"));
}

TEST_F(ReferenceUpdateTest, AnOlderVersionIsTakenOnlyWhenAllowed) {
  // Raising the database to 20000 makes the source's 10203 older; by default nothing changes and
  // both versions are reported.
  ExecSql(database_, "PRAGMA user_version = 20000;");
  const ReferenceUpdate refused = UpdateReferenceData(database_, source_);
  EXPECT_EQ(refused.outcome, ReferenceUpdate::Outcome::kOlder);
  EXPECT_EQ(refused.fromVersion, 20000);
  EXPECT_EQ(refused.toVersion, 10203);
  EXPECT_EQ(Cities(database_), citiesBefore_);
  EXPECT_EQ(ReadDataVersion(database_), 20000);

  // allowOlder takes the older data anyway, and the data version moves down to the source's.
  const ReferenceUpdate taken = UpdateReferenceData(database_, source_, {.allowOlder = true});
  EXPECT_EQ(taken.outcome, ReferenceUpdate::Outcome::kUpdated);
  EXPECT_EQ(ReadDataVersion(database_), 10203);
  EXPECT_EQ(Cities(database_), Cities(source_));
}

// A source whose rows would plan targets with empty places is refused at its first bad row,
// naming the table and the row; nothing changes.
TEST_F(ReferenceUpdateTest, AnUnsoundRowIsRefusedNamingTheTableAndTheRow) {
  const struct {
    const char* change;
    const char* expected;
  } cases[] = {
      {"UPDATE T01_AREA SET AreaName = NULL WHERE AreaKey = 13",
       "表 T01_AREA に正しくない行があります（AreaKey 13、AreaName NULL）: AreaName が空です"},
      {"UPDATE T01_AREA SET AreaName = '  ' WHERE AreaKey = 5",
       "表 T01_AREA に正しくない行があります（AreaKey 5、AreaName '  '）"},
      {"INSERT INTO T01_AREA VALUES (48, '海外')", "AreaKey 48、AreaName '海外'）: AreaKey が"},
      {"UPDATE T02_CITY SET CityName = '' WHERE AreaKey = 13",
       "表 T02_CITY に正しくない行があります（AreaKey 13、CityKey 1、CityName ''）: CityName が空"},
      {"INSERT INTO T02_CITY VALUES (13, 0, '零市')", "CityKey が 1 以上の整数ではありません"},
      {"INSERT INTO T02_CITY VALUES ('十三', 9, '文字市')",
       "（AreaKey '十三'、CityKey 9、CityName '文字市'）: AreaKey が 1～47 の整数ではありません"},
      {"UPDATE T03_POST SET PostNum = NULL WHERE AreaKey = 13",
       "表 T03_POST に正しくない行があります（ID "},
      {"UPDATE T03_POST SET PostNum = '100000' WHERE ID = 3",
       "（ID 3、AreaKey 1、CityKey 1、PostNum '100000'、AddressCheck 0）: PostNum が 7 桁の数字"},
      {"UPDATE T03_POST SET PostNum = '１０００００１' WHERE ID = 4", "PostNum が 7 桁の数字"},
      {"UPDATE T03_POST SET PostNum = '100-000' WHERE ID = 4", "PostNum '100-000'"},
      {"UPDATE T03_POST SET AddressCheck = NULL WHERE ID = 4", "AddressCheck が整数ではありません"},
      {"UPDATE T03_POST SET PostNum = char(27) || '[2J12345' WHERE ID = 4", "PostNum '?[2J12345'"},
      // Seven bytes, three digits before NUL bytes, which GLOB alone does not look past.
      {"UPDATE T03_POST SET PostNum = CAST(X'31303100000000' AS TEXT) WHERE ID = 4",
       "PostNum '101'、AddressCheck 0）: PostNum が 7 桁の数字"},
  };
  // The source is rewritten from the fixture for each case, so only one bad change is present at a
  // time.
  for (const auto& c : cases) {
    WriteFixtureDb(source_);
    // The version is stamped as newer, so the refusal can only come from the row check and not
    // from the version comparison.
    ExecSql(source_, std::string(c.change) + "; PRAGMA user_version = 10203;");
    try {
      UpdateReferenceData(database_, source_);
      ADD_FAILURE() << "accepted: " << c.change;
    } catch (const StoreError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << c.change << "\n" << message;
      // Besides the table and row, the message must also name the source file.
      EXPECT_NE(message.find(source_.string()), std::string::npos) << message;
    }
    ExpectUnchanged();
  }
}

// Only plain tables are read: a recursive view in place of a table would never end, and is
// refused before anything asks it for a row. So are triggers and virtual tables.
TEST_F(ReferenceUpdateTest, ViewsTriggersAndVirtualTablesAreRefused) {
  const struct {
    const char* change;
    const char* expected;
  } cases[] = {
      {"DROP TABLE T03_POST; CREATE VIEW T03_POST AS WITH RECURSIVE r(ID, AreaKey, CityKey, "
       "PostNum, AddressCheck) AS (SELECT 1, 13, 1, '1000000', 0 UNION ALL SELECT ID + 1, 13, 1, "
       "'1000000', 0 FROM r) SELECT * FROM r",
       "ビュー（T03_POST）があります"},
      {"CREATE TRIGGER t AFTER INSERT ON T01_AREA BEGIN DELETE FROM T02_CITY; END",
       "トリガー（t）があります"},
      {"DROP TABLE T01_AREA; CREATE VIRTUAL TABLE T01_AREA USING fts4(AreaKey, AreaName)",
       "表 T01_AREA がないか、通常の表ではありません"},
  };
  // As above, each case starts from a fresh fixture, so a single view, trigger or virtual table is
  // the only fault.
  for (const auto& c : cases) {
    WriteFixtureDb(source_);
    ExecSql(source_, std::string(c.change) + "; PRAGMA user_version = 10203;");
    try {
      UpdateReferenceData(database_, source_);
      ADD_FAILURE() << "accepted: " << c.change;
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    ExpectUnchanged();
  }
}

TEST_F(ReferenceUpdateTest, WorkPastTheBoundIsStoppedAndChangesNothing) {
  // This adds 20000 rows to the source's postal table, enough to pass the small work limit given
  // below.
  ExecSql(source_,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
          "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) SELECT 13, 1, '1000000' FROM n;");
  try {
    // The workLimit of 200'000 stands in for the default bound, so the stop happens quickly in the
    // test.
    UpdateReferenceData(database_, source_, {.workLimit = 200'000});
    ADD_FAILURE() << "not stopped";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("上限"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(source_.string()), std::string::npos) << e.what();
  }
  // A stopped update must leave the database as it was.
  ExpectUnchanged();
}

}  // namespace
}  // namespace zlv::test
