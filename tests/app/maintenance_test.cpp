// The hidden maintenance buttons, reached the only way there is: their handlers.
#include <sqlite3.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "common/cp932.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

// Counts the T03_POST rows that match the SQL condition in where, which is pasted into the query
// as it stands; the default "1" counts every row. It returns -1 when the statement yields no row,
// so a failed query shows up as -1 rather than 0.
int PostalRowCount(const std::filesystem::path& db, const char* where = "1") {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM T03_POST WHERE ") + where;
  sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
  const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return count;
}

class MaintenanceTest : public SimWindowTest {};

// The handlers are called directly in the other tests because these two buttons can never be
// clicked.
TEST_F(MaintenanceTest, ButtonsStayHiddenAndDisabled) {
  for (const QPushButton* button : {window->btnUpdateArea, window->btnUpdateArea2}) {
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
  }
}

TEST_F(MaintenanceTest, SupplementAddsTheSixCitiesAndSaysSo) {
  const int before = PostalRowCount(Database());
  // The rows of the city with AreaKey 5 and CityKey 1 are counted apart, so the test proves that
  // this city gained rows, not only the table as a whole.
  const int akita = PostalRowCount(Database(), "AreaKey = 5 AND CityKey = 1");
  // Only the prompts that follow the click are counted.
  prompts->ClearLog();
  window->btnUpdateArea2Click();
  EXPECT_GT(PostalRowCount(Database(), "AreaKey = 5 AND CityKey = 1"), akita);
  EXPECT_GT(PostalRowCount(Database()), before);
  // The label ends on the last of the six cities: 6 of 6.
  EXPECT_EQ(window->lblStatus->text(), QStringLiteral("6件/6件 設定中..."));
  EXPECT_EQ(window->prgBar->value(), 0);  // the supplement leaves the bar alone
  ASSERT_EQ(prompts->Messages().size(), 1u);
  EXPECT_EQ(prompts->Messages().back(), "|終了");
}

TEST_F(MaintenanceTest, SupplementWithTheSiteDownFailsNamingTheCities) {
  const int before = PostalRowCount(Database());
  // With the simulator stopped and Retries set to 0, each city's lookup fails at its first
  // attempt.
  sim->Stop();
  WriteNetwork("Retries", "0");
  prompts->ClearLog();
  window->btnUpdateArea2Click();
  EXPECT_EQ(PostalRowCount(Database()), before);
  ASSERT_EQ(prompts->Messages().size(), 1u);  // the failure, and no 終了
  const std::string message = prompts->Messages().front();
  for (const char* city : {"秋田県秋田市", "熊本県天草市"})
    EXPECT_NE(message.find(city), std::string::npos) << message;
  EXPECT_NE(message.find("郵便番号テーブルは変更していません。"), std::string::npos) << message;
  // A failed supplement writes no err.txt file.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "err.txt"));
}

TEST_F(MaintenanceTest, RebuildWithTheSiteDownKeepsTheTableAndTellsTheUser) {
  const int before = PostalRowCount(Database());
  sim->Stop();
  prompts->ClearLog();
  window->btnUpdateAreaClick();
  EXPECT_EQ(PostalRowCount(Database()), before);
  ASSERT_FALSE(prompts->Messages().empty());
  EXPECT_NE(prompts->Messages().front().find("郵便番号テーブルは変更していません。"),
            std::string::npos);
  EXPECT_TRUE(window->btnAction->isEnabled());  // the window stays usable
}

// The first two search pages fail: those cities keep their earlier rows, and the message after
// 完了 says so.
TEST_F(MaintenanceTest, RebuildWithFailingAnswersKeepsThoseCitiesAndSaysSo) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &handle), SQLITE_OK);
  // Only the cities with AreaKey 31 are left, so the rebuild searches just those.
  sqlite3_exec(handle, "DELETE FROM T02_CITY WHERE AreaKey <> 31", nullptr, nullptr, nullptr);
  sqlite3_close(handle);
  const int before = PostalRowCount(Database(), "AreaKey = 31");
  // The simulator is restarted with an option that answers the first two requests for the zipcode
  // page with status 500.
  sim.reset();
  sim = std::make_unique<SimProcess>(SimOptions{
      home.path() / "sim", Database(), {}, "path=/cgi-zip/zipcode.php?pref=&:status500*2"});
  // The settings must point at the new simulator, because the old one is gone.
  PointAtSim(home.path(), *sim);
  prompts->ClearLog();
  window->btnUpdateAreaClick();
  // The two failing cities kept their earlier rows, so the count for area 31 is unchanged.
  EXPECT_EQ(PostalRowCount(Database()), before);
  // err.txt is written in Shift_JIS with CRLF line ends, one line per failed city giving area key,
  // city key and name.
  EXPECT_EQ(ReadFile(home.path() / "err.txt"), Sjis("31,1,鳥取県鳥取市\r\n31,2,鳥取県米子市\r\n"));
  ASSERT_EQ(prompts->Messages().size(), 1u);
  EXPECT_EQ(prompts->Messages().back(),
            "|完了\n\n郵便番号を取得できなかった市区町村 2 件を err.txt に書き出しました"
            "（うち 2 件は以前の郵便番号を残しました）。");
}

}  // namespace
}  // namespace zlv::test
