// zelvino-cli update-data as a process: the reference rows replaced from a newer database with
// the history kept, the counts it reports, and the refusals that leave the folder as it was.
#include <filesystem>
#include <string>

#include "cli_fixture.h"
#include "common/folder_lock.h"
#include "fixture_db.h"
#include "store/reference_update.h"
#include "store/rows.h"
#include "store/store.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

class UpdateDataCliTest : public CliFixture {
 protected:
  UpdateDataCliTest() {
    ExecSql(Database(), "INSERT INTO T00_DATA (ShopID) VALUES ('S1'), ('S2');");
    fs::copy_file(BuiltReferenceDb(), Newer());
    // 秋田市 renamed, one town added to 秋田県 with a postal code of its own.
    ExecSql(Newer(),
            "UPDATE T02_CITY SET CityName = '新秋田市' WHERE AreaKey = 5 AND CityKey = 1;"
            "INSERT INTO T02_CITY VALUES (5, 99, '新町');"
            "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (5, 99, '0199999');"
            "PRAGMA user_version = 999999;");
    versionBefore_ = ReadDataVersion(Database());
  }
  fs::path Database() const { return Home() / "db" / "zlv_data.db"; }
  fs::path Newer() const { return Home().parent_path() / "newer.db"; }
  CliResult Update(const fs::path& from) {
    return RunCli({"update-data", "--home", Home().string(), "--from", from.string()});
  }
  std::string AkitaCities(const fs::path& db) const {
    return QuerySql(db, "SELECT CityName FROM T02_CITY WHERE AreaKey = 5 ORDER BY CityKey");
  }
  void ExpectUnchanged() {
    EXPECT_EQ(ReadDataVersion(Database()), versionBefore_);
    EXPECT_EQ(AkitaCities(Database()), AkitaCities(BuiltReferenceDb()));
  }
  int versionBefore_ = 0;
};

TEST_F(UpdateDataCliTest, ReplacesTheReferenceRowsKeepsTheHistoryAndSaysWhatChanged) {
  const CliResult result = Update(Newer());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadDataVersion(Database()), 999999);
  EXPECT_EQ(AkitaCities(Database()), AkitaCities(Newer()));
  EXPECT_EQ(QuerySql(Database(), "SELECT count(*) FROM T03_POST WHERE PostNum = '0199999'"), "1\n");
  EXPECT_EQ(QuerySql(Database(), "SELECT ShopID FROM T00_DATA ORDER BY ID"), "S1\nS2\n");
  EXPECT_NE(result.err.find("rebuild-postal で作り直した郵便番号テーブルも置き換わります"),
            std::string::npos)
      << result.err;
  const std::string cities = QuerySql(BuiltReferenceDb(), "SELECT count(*) FROM T02_CITY");
  const int cityCount = std::stoi(cities);
  EXPECT_NE(result.err.find("市区町村 (T02_CITY): " + std::to_string(cityCount) + " → " +
                            std::to_string(cityCount + 1) + " 件（追加 1、削除 0、変更 1）"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("（追加 1、削除 0）"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("データ版 " + std::to_string(versionBefore_) + " → 999999"),
            std::string::npos)
      << result.err;

  const CliResult again = Update(Newer());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("すでに最新です"), std::string::npos) << again.err;
}

TEST_F(UpdateDataCliTest, AFolderInUseIsLeftAlone) {
  const FolderLock window(Home(), LockHolder::kWindow);
  ASSERT_EQ(window.state(), FolderLock::State::kHeld);
  const CliResult result = Update(Newer());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("使用中"), std::string::npos) << result.err;
  ExpectUnchanged();
}

TEST_F(UpdateDataCliTest, ARecordedRunIsResumedOrDroppedFirst) {
  Store(Database()).StartRunRecord(RunRecord{});
  const CliResult result = Update(Newer());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("zelvino-cli run --discard"), std::string::npos) << result.err;
  ExpectUnchanged();
}

TEST_F(UpdateDataCliTest, ASourceThatIsNoReferenceDatabaseIsRefused) {
  WriteFile(Home().parent_path() / "text.db", "plain text\n");
  for (const fs::path& from : {Home().parent_path() / "missing.db", Home(), Database(),
                               Home().parent_path() / "text.db"}) {
    const CliResult result = Update(from);
    EXPECT_EQ(result.exitCode, 3) << from;
    EXPECT_NE(result.err.find(from.string()), std::string::npos) << result.err;
    ExpectUnchanged();
  }
  EXPECT_EQ(RunCli({"update-data", "--home", Home().string(), "--form", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace zlv::test
