/*
 * Tests the full postal table rebuild and the six-city supplement against a copy of the built
 * reference database, served by a postal site simulator process. The fixture copies the database
 * into a temporary program folder, keeps the cities of areas 5 and 31 only, points the settings at
 * the simulator and loads the network settings from them. Results are read back straight through
 * sqlite in row ID order and compared with the reference rows regrouped city by city.
 * RecordingHost records the progress range and step texts, and PartlyFailingFetcher wraps the real
 * HTTP fetcher to refuse or blank chosen URLs.
 */
#include "maintenance/postal_rebuild.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "common/cp932.h"
#include "common/net/fetch.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;
using PostalRows = std::vector<std::tuple<int, int, std::string>>;  // AreaKey, CityKey, PostNum

// Opens and closes the database on every call, so a Store opened afterwards sees the change;
// several statements may be given in one string. A fatal assertion here ends only this helper, not
// the calling test.
void Exec(const fs::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Rows come in ID order, so a comparison checks the order of insertion as well as the contents.
PostalRows ReadPostalRows(const fs::path& db) {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(handle, "SELECT AreaKey, CityKey, PostNum FROM T03_POST ORDER BY ID", -1,
                     &stmt, nullptr);
  PostalRows rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    rows.emplace_back(sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1),
                      reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return rows;
}

// The simulator's pages, except that a request whose URL holds one of the failing pieces gets
// no answer, and one holding an empty piece gets an empty page.
class PartlyFailingFetcher : public Fetcher {
 public:
  PartlyFailingFetcher(const NetworkSettings& net, std::vector<std::string> failing,
                       std::vector<std::string> empty)
      : web_(net), failing_(std::move(failing)), empty_(std::move(empty)) {}
  RequestOutcome GetHtml(const std::string& url, const fs::path& file) override {
    // Failing pieces are checked first, so a URL matching both a failing and an empty piece gets
    // no answer.
    for (const std::string& piece : failing_)
      if (url.find(piece) != std::string::npos) return FailedAs(Outcome::kOther, "refused");
    for (const std::string& piece : empty_) {
      if (url.find(piece) != std::string::npos) {
        // An empty file that counts as answered, unlike a refused request.
        test::WriteFile(file, "");
        return Answered();
      }
    }
    return web_.GetHtml(url, file);
  }
  // The rebuild is not expected to post forms; any attempt comes back as a failure.
  RequestOutcome PostForm(const std::string&, const fs::path&, const std::string&,
                          const std::string&) override {
    return FailedAs(Outcome::kOther, "not asked");
  }

 private:
  HttpFetcher web_;
  std::vector<std::string> failing_, empty_;
};

class RecordingHost : public PostalRebuildHost {
 public:
  void SetRange(int cityCount) override { range = cityCount; }
  void Step(const std::string& statusText) override { steps.push_back(statusText); }
  // -1 means SetRange was never called.
  int range = -1;
  std::vector<std::string> steps;
};

// A program folder holding a copy of the built database, with only the cities of two small
// prefectures (秋田県 5, 鳥取県 31) so that a whole rebuild stays short.
class PostalRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "home" / "db");
    fs::copy_file(test::BuiltReferenceDb(), db());
    // Only T02_CITY is trimmed; T03_POST still holds every area's rows, which a full rebuild must
    // drop.
    Exec(db(), "DELETE FROM T02_CITY WHERE AreaKey NOT IN (5, 31)");
    sim_ = std::make_unique<test::SimProcess>(test::SimOptions{dir_ / "sim", {}, {}, {}});
    test::PointAtSim(home(), *sim_);
    // Loaded after PointAtSim, so the settings hold the simulator's address.
    net_ = LoadNetworkSettings(home()).settings;
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path db() const { return dir_ / "home" / "db" / "zlv_data.db"; }

  // What the full rebuild must produce: the original rows of the sampled cities, city by city.
  PostalRows SampledOriginalRows() const {
    PostalRows rows = ReadPostalRows(test::BuiltReferenceDb());
    std::erase_if(rows, [](const auto& r) { return std::get<0>(r) != 5 && std::get<0>(r) != 31; });
    // The sort is stable, so rows within one city keep their reference ID order while the cities
    // are put in area and city order, as the rebuild writes them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    return rows;
  }

  test::TempDir dir_;
  std::unique_ptr<test::SimProcess> sim_;
  NetworkSettings net_;
};

TEST_F(PostalRebuildTest, FullRebuildReproducesThePostalTableOfEveryCity) {
  Store store(db());
  RecordingHost host;
  const PostalRebuildResult result = RebuildPostalTable(store, net_, home(), host);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.doneMessage, Sjis("完了"));
  EXPECT_EQ(ReadPostalRows(db()), SampledOriginalRows());
  EXPECT_EQ(result.inserted, static_cast<int>(SampledOriginalRows().size()));
  EXPECT_FALSE(fs::exists(home() / "err.txt"));
  // tmp.dat holds the last page read, so a run that read any page leaves it behind.
  EXPECT_TRUE(fs::exists(home() / "tmp.dat"));  // keeps the last page read
  ASSERT_EQ(host.range, result.cities);
  // One step per city, and the range equals the city count.
  ASSERT_EQ(static_cast<int>(host.steps.size()), result.cities);
  const std::string total = std::to_string(result.cities);
  // Index 11 is the twelfth city, so its text counts 12 of the total.
  EXPECT_EQ(host.steps[11], Sjis("12件/" + total + "件 設定中..."));
}

TEST_F(PostalRebuildTest, CityWithoutASearchResultGoesToTheErrorFile) {
  // Area 31 city 99 with a name the site does not know.
  Exec(db(), "INSERT INTO T02_CITY (AreaKey, CityKey, CityName) VALUES (31, 99, '幻市')");
  Store store(db());
  RecordingHost host;
  const PostalRebuildResult result = RebuildPostalTable(store, net_, home(), host);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.errorCities, 1);
  // Each line is area key, city key, then the area name and the city name, ended by CRLF.
  EXPECT_EQ(test::ReadFile(home() / "err.txt"), Sjis("31,99,鳥取県幻市\r\n"));
  EXPECT_EQ(ReadPostalRows(db()), SampledOriginalRows());
}

// A name is asked for up to its first comma; a name with nothing before one is never asked for.
// err.txt lists such cities with their whole names.
TEST_F(PostalRebuildTest, CityNameIsAskedForUpToItsFirstComma) {
  // City 1 gets a suffix after a comma yet must still be found; area 90 has an empty name; of the
  // added cities, ',,' and '' have nothing before their first comma.
  Exec(db(),
       "UPDATE T02_CITY SET CityName = CityName || ',旧名' WHERE AreaKey = 31 AND CityKey = 1;"
       "INSERT INTO T01_AREA (AreaKey, AreaName) VALUES (90, '');"
       "INSERT INTO T02_CITY (AreaKey, CityKey, CityName) VALUES "
       "(31, 99, '幻市,町'), (90, 1, ',,'), (90, 2, '');");
  Store store(db());
  RecordingHost host;
  const PostalRebuildResult result = RebuildPostalTable(store, net_, home(), host);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadPostalRows(db()), SampledOriginalRows());  // 鳥取市 was found by its real name
  EXPECT_EQ(test::ReadFile(home() / "err.txt"),
            Sjis("31,99,鳥取県幻市,町\r\n90,1,,,\r\n90,2,\r\n"));
  int searches = 0;
  for (const test::LoggedRequest& request : test::ReadRequestLog(sim_->logFile())) {
    // Each search request carries pref=&addr=, so this counts searches; the two area 90 cities
    // with nothing before a comma are never searched.
    if (request.target.find("pref=&addr=") != std::string::npos) ++searches;
  }
  EXPECT_EQ(searches, result.cities - 2);
}

// A city whose search or list page could not be read, or whose list gives no postal code,
// keeps its earlier rows (AddressCheck too) in its place in city order and is listed in
// err.txt; a city the site does not know gets no rows and is listed, as before.
TEST_F(PostalRebuildTest, ACityThatCouldNotBeReadKeepsItsEarlierRowsInItsPlace) {
  // Marks city 1's rows so the test can show that kept rows keep AddressCheck.
  Exec(db(),
       "INSERT INTO T02_CITY (AreaKey, CityKey, CityName) VALUES (31, 99, '幻市');"
       "UPDATE T03_POST SET AddressCheck = 1 WHERE AreaKey = 31 AND CityKey = 1");
  Store store(db());
  RecordingHost host;
  // The search for 鳥取市 and one list page are refused, and another list page comes back empty, so
  // three known cities fail and 幻市 is unknown: 4 listed, 3 kept.
  PartlyFailingFetcher fetcher(
      net_, {"addr=" + Unicommon::UrlEncode("鳥取県鳥取市"), "city=1310020"}, {"city=1310030"});
  const PostalRebuildResult result = RebuildPostalTable(store, net_, home(), host, fetcher);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.doneMessage, Sjis("完了"));
  // Kept rows go back in their city's place, so the IDs still follow city order.
  EXPECT_EQ(ReadPostalRows(db()), SampledOriginalRows());  // row IDs in city order
  EXPECT_EQ(
      test::ReadFile(home() / "err.txt"),
      Sjis("31,1,鳥取県鳥取市\r\n31,2,鳥取県米子市\r\n31,3,鳥取県倉吉市\r\n31,99,鳥取県幻市\r\n"));
  EXPECT_EQ(result.errorCities, 4);
  EXPECT_EQ(result.keptCities, 3);
  EXPECT_EQ(ErrorCitiesText(result),
            "郵便番号を取得できなかった市区町村 4 件を err.txt に書き出しました"
            "（うち 3 件は以前の郵便番号を残しました）。");
  sqlite3* handle = nullptr;
  sqlite3_open(db().c_str(), &handle);
  sqlite3_stmt* stmt = nullptr;
  // Groups rows by whether they are area 31 city 1; ORDER BY 1 puts the other rows (0) first.
  sqlite3_prepare_v2(
      handle,
      "SELECT AreaKey = 31 AND CityKey = 1, SUM(AddressCheck), COUNT(*) FROM T03_POST "
      "GROUP BY 1 ORDER BY 1",
      -1, &stmt, nullptr);
  std::vector<std::pair<int, int>> checks;  // (rows with AddressCheck, rows) outside, inside
  while (sqlite3_step(stmt) == SQLITE_ROW)
    checks.emplace_back(sqlite3_column_int(stmt, 1), sqlite3_column_int(stmt, 2));
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  ASSERT_EQ(checks.size(), 2u);
  // AddressCheck stays off everywhere else and on for every row of the kept city.
  EXPECT_EQ(checks[0].first, 0);
  EXPECT_EQ(checks[1].first, checks[1].second);
}

// Not one postal code fetched: nothing changes, and err.txt still lists every city.
TEST_F(PostalRebuildTest, SiteDownLeavesThePostalTableAsItWas) {
  const PostalRows before = ReadPostalRows(db());
  // With the simulator stopped, every request fails to connect.
  sim_->Stop();
  Store store(db());
  RecordingHost host;
  const PostalRebuildResult result = RebuildPostalTable(store, net_, home(), host);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.doneMessage, "");
  // rfind from position 0 tests for a prefix; the cause after it may vary.
  EXPECT_EQ(result.error.rfind("郵便番号検索サイトから郵便番号を 1 件も取得できなかったため、"
                               "郵便番号テーブルは変更していません。最後の原因: "
                               "接続先に接続できませんでした（",
                               0),
            0u)
      << result.error;
  EXPECT_EQ(ReadPostalRows(db()), before);
  const std::string errorList = test::ReadFile(home() / "err.txt");
  // One err.txt line per city.
  EXPECT_EQ(std::count(errorList.begin(), errorList.end(), '\n'), result.cities);
  // No page was read, so no tmp.dat exists.
  EXPECT_FALSE(fs::exists(home() / "tmp.dat"));
}

TEST_F(PostalRebuildTest, EmptyCityTableEmptiesThePostalTable) {
  Exec(db(), "DELETE FROM T02_CITY");
  Store store(db());
  RecordingHost host;
  const PostalRebuildResult result = RebuildPostalTable(store, net_, home(), host);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.doneMessage, Sjis("完了"));
  EXPECT_TRUE(ReadPostalRows(db()).empty());
  // With no cities, SetRange is never called.
  EXPECT_EQ(host.range, -1);  // no progress range without cities
  EXPECT_FALSE(fs::exists(home() / "err.txt"));
}

TEST_F(PostalRebuildTest, SupplementAddsTheSixCitiesAndRemovesNothing) {
  const PostalRows before = ReadPostalRows(db());
  std::map<std::pair<int, int>, int> perCity;
  for (const auto& [area, city, code] : before) ++perCity[{area, city}];
  Store store(db());
  RecordingHost host;
  const PostalRebuildResult result = SupplementPostalTable(store, net_, home(), host);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.doneMessage, Sjis("終了"));
  EXPECT_TRUE(result.emptyCities.empty());
  // perCity counts the untrimmed T03_POST; some of these pairs lie in areas the fixture removed
  // from T02_CITY, yet their rows are still expected.
  const int expected = perCity[{5, 1}] + perCity[{7, 8}] + perCity[{15, 25}] + perCity[{28, 30}] +
                       perCity[{42, 3}] + perCity[{43, 17}];
  EXPECT_GT(expected, 0);
  EXPECT_EQ(result.inserted, expected);
  const PostalRows after = ReadPostalRows(db());
  ASSERT_EQ(after.size(), before.size() + expected);
  // The old rows stay an unchanged prefix; the new ones are appended after them.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  EXPECT_EQ(host.steps.back(), Sjis("6件/6件 設定中..."));
  // The supplement reports steps but never sets a range.
  EXPECT_EQ(host.range, -1);
  EXPECT_FALSE(fs::exists(home() / "err.txt"));
}

TEST(PostalRebuildSettingsTest, RefusesWithoutPostalSiteRoot) {
  test::TempDir dir;
  Store store(dir / "db" / "none.db");
  RecordingHost host;
  // Default NetworkSettings have no PostalSiteRoot, so both calls must refuse before any step.
  const PostalRebuildResult full = RebuildPostalTable(store, NetworkSettings{}, dir.path(), host);
  const PostalRebuildResult six = SupplementPostalTable(store, NetworkSettings{}, dir.path(), host);
  EXPECT_FALSE(full.ok);
  EXPECT_FALSE(six.ok);
  // Which key, and in which file.
  const std::string file = (dir / "db" / "zlv.ini").string();
  for (const std::string& error : {full.error, six.error}) {
    // The message names the settings file under db and the section and key to set.
    EXPECT_NE(error.find(file + " の [Network] PostalSiteRoot"), std::string::npos) << error;
  }
  EXPECT_TRUE(host.steps.empty());
}

}  // namespace
}  // namespace zlv
