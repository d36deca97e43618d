// The hidden maintenance buttons, reached the only way there is: their handlers.
#include <sqlite3.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "window_fixture.h"

namespace zlv::test {
namespace {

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

TEST_F(MaintenanceTest, ButtonsStayHiddenAndDisabled) {
  for (const QPushButton* button : {window->btnUpdateArea, window->btnUpdateArea2}) {
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
  }
}

TEST_F(MaintenanceTest, SupplementAddsTheSixCitiesAndSaysSo) {
  const int before = PostalRowCount(Database());
  const int akita = PostalRowCount(Database(), "AreaKey = 5 AND CityKey = 1");
  prompts->ClearLog();
  window->btnUpdateArea2Click();
  EXPECT_GT(PostalRowCount(Database(), "AreaKey = 5 AND CityKey = 1"), akita);
  EXPECT_GT(PostalRowCount(Database()), before);
  EXPECT_EQ(window->lblStatus->text(), QStringLiteral("6件/6件 設定中..."));
  EXPECT_EQ(window->prgBar->value(), 0);  // the supplement leaves the bar alone
  ASSERT_EQ(prompts->Messages().size(), 1u);
  EXPECT_EQ(prompts->Messages().back(), "|終了");
}

TEST_F(MaintenanceTest, RebuildWithTheSiteDownKeepsTheTableAndTellsTheUser) {
  const int before = PostalRowCount(Database());
  sim->Stop();
  prompts->ClearLog();
  window->btnUpdateAreaClick();
  EXPECT_EQ(PostalRowCount(Database()), before);
  ASSERT_FALSE(prompts->Messages().empty());
  EXPECT_NE(prompts->Messages().front().find("unchanged"), std::string::npos);
  EXPECT_TRUE(window->btnAction->isEnabled());  // the window stays usable
}

}  // namespace
}  // namespace zlv::test
