// The start-up offer of newer reference data: asked once per newer version, a declined version
// remembered in db/zlv.ini, a Yes that updates keeping the history, and a recorded run refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/reference_update_offer.h"
#include "common/program_files.h"
#include "common/settings.h"
#include "fixture_db.h"
#include "scripted_prompts.h"
#include "store/program_folder.h"
#include "store/reference_update.h"
#include "store/rows.h"
#include "store/store.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a home database built from the fixture, holding one shop S1, and an installed
// database under share. The installed copy differs from the home one in a single city name and
// carries user_version 10203. The members are declared in this order because dir_ must be
// constructed before folder_ and installed_, which are built from it.
class ReferenceUpdateOfferTest : public ::testing::Test {
 protected:
  ReferenceUpdateOfferTest() {
    fs::create_directories(folder_.DbFolder());
    WriteFixtureDb(folder_.Database());
    ExecSql(folder_.Database(), "INSERT INTO T00_DATA (ShopID) VALUES ('S1');");
    fs::create_directories(installed_.parent_path());
    WriteFixtureDb(installed_);
    ExecSql(installed_,
            "UPDATE T02_CITY SET CityName = '調布市' WHERE AreaKey = 13 AND CityKey = 3;"
            "PRAGMA user_version = 10203;");
  }
  // No parent widget is passed, so the questions and notices go only to the scripted prompts.
  void Offer() { Unizelvino::OfferReferenceUpdate(nullptr, prompts_, folder_.Root(), installed_); }
  // The Tokyo city names, one per line, in CityKey order.
  std::string TokyoCities() const {
    return QuerySql(folder_.Database(),
                    "SELECT CityName FROM T02_CITY WHERE AreaKey = 13 ORDER BY CityKey");
  }

  TempDir dir_;
  ProgramFolder folder_{dir_ / "home"};
  fs::path installed_ = dir_ / "share" / "zlv_data.db";
  ScriptedPrompts prompts_;
};

TEST_F(ReferenceUpdateOfferTest, ADeclinedVersionIsNotAskedAgainButANewerOneIs) {
  prompts_.AnswerQuestion(false);
  Offer();
  ASSERT_EQ(prompts_.Kinds(), "question");
  EXPECT_TRUE(prompts_.Log()[0].text.startsWith(
      QStringLiteral("新しい参照データ（郵便番号など）があります。更新しますか？")));
  // A No stores the offered version under Data/DeclinedVersion in the settings file.
  EXPECT_EQ(ReadIniValue(folder_.Settings(), "Data", "DeclinedVersion"), "10203");
  // Declining leaves the home database at user_version 0.
  EXPECT_EQ(ReadDataVersion(folder_.Database()), 0);

  // The same version offered again asks nothing, so the log still holds only the first question.
  Offer();
  EXPECT_EQ(prompts_.Kinds(), "question");

  // Raising the installed version to 10204 makes it newer than the declined one, so the question
  // comes again.
  ExecSql(installed_, "PRAGMA user_version = 10204;");
  prompts_.AnswerQuestion(false);
  Offer();
  EXPECT_EQ(prompts_.Kinds(), "question question");
}

TEST_F(ReferenceUpdateOfferTest, YesUpdatesKeepingTheHistoryAndIsNotAskedAgain) {
  prompts_.AnswerQuestion(true);
  Offer();
  ASSERT_EQ(prompts_.Kinds(), "question info");
  // The counts report one change, the single renamed city, and nothing added or deleted.
  EXPECT_TRUE(prompts_.Log()[1].text.contains(QStringLiteral("（追加 0、削除 0、変更 1）")))
      << prompts_.Log()[1].text.toStdString();
  EXPECT_EQ(ReadDataVersion(folder_.Database()), 10203);
  // City 3 goes from 府中市 to 調布市.
  EXPECT_EQ(TokyoCities(), "千代田区\n中央区\n調布市\n");
  // The user's shop rows survive the update.
  EXPECT_EQ(QuerySql(folder_.Database(), "SELECT ShopID FROM T00_DATA"), "S1\n");

  Offer();
  EXPECT_EQ(prompts_.Kinds(), "question info");
}

TEST_F(ReferenceUpdateOfferTest, YesWithARecordedRunChangesNothingAndSaysWhy) {
  // A stored run record makes the update refuse even after a Yes: the version stays 0 and the city
  // names stay as they were.
  Store(folder_.Database()).StartRunRecord(RunRecord{});
  prompts_.AnswerQuestion(true);
  Offer();
  ASSERT_EQ(prompts_.Kinds(), "question info");
  EXPECT_TRUE(prompts_.Log()[1].text.contains(QStringLiteral("中断した取得")));
  EXPECT_EQ(ReadDataVersion(folder_.Database()), 0);
  EXPECT_EQ(TokyoCities(), "千代田区\n中央区\n府中市\n");
}

// Only the user's data folder copy, with an installed database beside the program, is compared.
TEST(InstalledDatabaseToCompareTest, OnlyTheUsersCopyOfAnInstalledDatabase) {
  TempDir dir;
  ProgramFolderSearch search;
  search.executableFolder = dir / "usr" / "bin";
  search.xdgDataHome = (dir / "data").string();
  const fs::path user = dir / "data" / "zelvino";
  fs::create_directories(search.executableFolder);
  // Returns an empty path while no database is shipped beside the program.
  EXPECT_EQ(InstalledDatabaseToCompare(search, user), fs::path());  // nothing installed
  const fs::path shipped = ShippedDatabasePath(search.executableFolder);
  fs::create_directories(shipped.parent_path());
  WriteFile(shipped, "x");
  EXPECT_EQ(InstalledDatabaseToCompare(search, user), shipped);
  // A folder other than the user's data folder under xdgDataHome is never compared.
  EXPECT_EQ(InstalledDatabaseToCompare(search, dir / "elsewhere"), fs::path());
  ProgramFolderSearch withHome = search;
  withHome.home = user;
  // With home set to the user folder, nothing is compared either.
  EXPECT_EQ(InstalledDatabaseToCompare(withHome, user), fs::path());
  fs::create_directories(search.executableFolder / "db");
  WriteFile(search.executableFolder / "db" / "zlv_data.db", "x");  // a portable copy
  // A db folder beside the executable turns comparison off, even though the shipped database is
  // still there.
  EXPECT_EQ(InstalledDatabaseToCompare(search, user), fs::path());
}

}  // namespace
}  // namespace zlv::test
