// zelvino-cli rebuild-postal as a process: the supplement and the full rebuild against the
// simulator (whole, partly failing, down), the summary, the exit codes, and the refusals.
#include <sqlite3.h>

#include <algorithm>

#include "cli_fixture.h"
#include "common/settings.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

// AreaKey, CityKey, PostNum and AddressCheck of every T03_POST row, in ID order.
std::vector<std::string> PostalRows(const fs::path& db, const char* where = "") {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = std::string(
                              "SELECT AreaKey || ',' || CityKey || ',' || PostNum || ',' || "
                              "AddressCheck FROM T03_POST ") +
                          where + " ORDER BY ID";
  sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
  std::vector<std::string> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return rows;
}

int CityCount(const fs::path& db) {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM T02_CITY", -1, &stmt, nullptr);
  const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return count;
}

class RebuildPostalCliTest : public CliFixture {
 protected:
  // The built database with the cities of two small prefectures only (秋田県, 鳥取県), whose
  // rows are in city order, so that a whole rebuild stays short and must give them back.
  void UseTwoPrefectures() {
    const fs::path db = Home() / "two.db";
    fs::copy_file(BuiltReferenceDb(), db);
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_exec(handle,
                 "DELETE FROM T02_CITY WHERE AreaKey NOT IN (5, 31);"
                 "DELETE FROM T03_POST WHERE AreaKey NOT IN (5, 31);"
                 "CREATE TEMP TABLE p AS SELECT * FROM T03_POST ORDER BY AreaKey, CityKey, ID;"
                 "DELETE FROM T03_POST; INSERT INTO T03_POST (AreaKey, CityKey, PostNum, "
                 "AddressCheck) SELECT AreaKey, CityKey, PostNum, AddressCheck FROM p;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    UseDatabase(db);
  }
  fs::path Database() const { return Home() / "db" / "zlv_data.db"; }
};

// With answers of the site failing at random, no city loses its postal codes: each city whose
// page could not be read keeps its earlier rows in its place, and err.txt lists exactly those.
TEST_F(RebuildPostalCliTest, APartlyFailingSiteLosesNoCity) {
  UseTwoPrefectures();
  const std::vector<std::string> before = PostalRows(Database());
  // Error pages (a site in maintenance) are no pages: each costs its city, which keeps its rows.
  StartSim("rate=0.3:drop|cut|status503|status500@/cgi-zip/");
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "Retries", "0"));
  const CliResult result = RunCli({"rebuild-postal", "--home", Home().string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(PostalRows(Database()), before);
  std::size_t failed = 0;
  for (const LoggedRequest& request : ReadRequestLog(Sim().logFile()))
    failed += request.fault != "none";
  ASSERT_GT(failed, 0u);
  const std::string errorList = ReadFile(Home() / "err.txt");
  EXPECT_EQ(static_cast<std::size_t>(std::count(errorList.begin(), errorList.end(), '\n')), failed);
  EXPECT_NE(result.err.find("郵便番号を取得できなかった市区町村 " + std::to_string(failed) +
                            " 件を err.txt に書き出しました（うち " + std::to_string(failed) +
                            " 件は以前の郵便番号を残しました）。"),
            std::string::npos)
      << result.err;
  // The rebuild walks cities and says so: one line for each.
  const UnitLines units = ProgressUnits(result.err, "市区町村 ");
  EXPECT_EQ(units.planned, CityCount(Database())) << result.err;
  EXPECT_NE(result.err.find("件の郵便番号を順に取得します"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("組"), std::string::npos) << result.err;
  EXPECT_EQ(units.steps, OneTo(units.planned)) << result.err;
}

// Not one postal code fetched: rolled back, exit 3, and err.txt lists every city all the same.
TEST_F(RebuildPostalCliTest, ASiteThatIsDownChangesNothingAndSaysSo) {
  UseTwoPrefectures();
  const std::vector<std::string> before = PostalRows(Database());
  StartSim();
  Sim().Stop();
  const CliResult result = RunCli({"rebuild-postal", "--home", Home().string()});
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.err.find("郵便番号テーブルは変更していません。最後の原因: "), std::string::npos)
      << result.err;
  EXPECT_EQ(PostalRows(Database()), before);
  const std::string errorList = ReadFile(Home() / "err.txt");
  EXPECT_GT(std::count(errorList.begin(), errorList.end(), '\n'), 40);
}

TEST_F(RebuildPostalCliTest, SupplementPrintsItsSummaryAndExitsZero) {
  StartSim();
  const CliResult result = RunCli({"rebuild-postal", "--home", Home().string(), "--supplement"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.empty());
  EXPECT_NE(result.err.find("終了: 6 件を処理し、郵便番号 "), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Home() / "err.txt"));
}

// The supplement with every answer lost adds nothing and fails, naming the six cities; with some
// cities lost it finishes and names those. It never writes err.txt.
TEST_F(RebuildPostalCliTest, ASupplementThatFetchedNothingFailsNamingTheCities) {
  const char* const six[] = {"秋田県秋田市", "福島県相馬市", "新潟県魚沼市",
                             "兵庫県養父市", "長崎県島原市", "熊本県天草市"};
  const std::vector<std::string> before = PostalRows(Database());
  StartSim("path=/cgi-zip/:drop");
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "Retries", "0"));
  CliResult result = RunCli({"rebuild-postal", "--home", Home().string(), "--supplement"});
  EXPECT_EQ(result.exitCode, 3) << result.err;
  for (const char* city : six) EXPECT_NE(result.err.find(city), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("郵便番号を 1 件も取得できませんでした。郵便番号テーブルは変更して"
                            "いません。"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("最後の原因: "), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("終了: "), std::string::npos) << result.err;
  EXPECT_EQ(PostalRows(Database()), before);
  EXPECT_FALSE(fs::exists(Home() / "err.txt"));

  StartSim("path=/cgi-zip/zipcode.php?pref=5&:drop;path=/cgi-zip/zipcode.php?pref=43&:drop");
  result = RunCli({"rebuild-postal", "--home", Home().string(), "--supplement"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("郵便番号を取得できなかった市: 秋田県秋田市、熊本県天草市。"),
            std::string::npos)
      << result.err;
  EXPECT_GT(PostalRows(Database()).size(), before.size());
  EXPECT_FALSE(fs::exists(Home() / "err.txt"));
}

TEST_F(RebuildPostalCliTest, RefusesWithoutThePostalSiteOrTheDatabase) {
  // No [Network] at all: nothing to ask.
  CliResult result = RunCli({"rebuild-postal", "--home", Home().string()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("PostalSiteRoot"), std::string::npos) << result.err;

  std::filesystem::remove(Home() / "db" / "zlv_data.db");
  result = RunCli({"rebuild-postal", "--home", Home().string(), "--supplement"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("データベースが見つかりません"), std::string::npos) << result.err;

  result = RunCli({"rebuild-postal", "--home", Home().string(), "--everything"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("--everything"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zlv::test
