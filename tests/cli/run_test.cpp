// Whole runs against the simulator: the file must be exactly what its ground truth says.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "common/cp932.h"
#include "common/settings.h"
#include "fixture_db.h"
#include "sim/truth_csv.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

// The first differing record, in UTF-8, to make a mismatch readable.
void ExpectFileIsTruth(const std::string& actual, const std::string& truth) {
  if (actual == truth) return;
  std::size_t at = 0;
  while (at < actual.size() && at < truth.size() && actual[at] == truth[at]) ++at;
  const std::size_t lineStart =
      actual.rfind('\n', at) == std::string::npos ? 0 : actual.rfind('\n', at) + 1;
  ADD_FAILURE() << "file differs from the truth at byte " << at << "\n  written: "
                << cp932::ToUtf8(actual.substr(lineStart, actual.find('\n', at) - lineStart))
                << "\n  truth:   "
                << cp932::ToUtf8(truth.substr(lineStart, truth.find('\n', at) - lineStart));
}

class CliRun : public CliFixture {};

TEST_F(CliRun, CityRunWritesEveryShopOfTheTruthOnceWithAllColumns) {
  StartSim();
  const CliResult r = Run({"--pref", "13", "--cities", "千代田区,中央区,港区", "--all-genres"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<sim::ShopRecord> truth = Truth({{}, 13, {"千代田区", "中央区", "港区"}, {-1}});
  ASSERT_GT(truth.size(), 20u);
  ExpectFileIsTruth(ReadFile(OutFile()), sim::ExpectedCsv(truth));
  EXPECT_EQ(IdsOf(Records()).size(), truth.size());
  EXPECT_FALSE(fs::exists(Home() / "db" / "tmp.dat"));
  // stderr is a file here: one line for each pair of the plan, then the whole end message.
  const UnitLines units = ProgressUnits(r.err, "郵便番号とジャンルの組 ");
  ASSERT_GT(units.planned, 1) << r.err;
  EXPECT_EQ(units.steps, OneTo(units.planned)) << r.err;
  const std::string tail = r.err.substr(units.end);
  EXPECT_EQ(tail.rfind("店舗情報の取得が完了しました。", 0), 0u) << r.err;
  EXPECT_NE(
      tail.find("取得の内訳: 郵便番号とジャンルの組 " + std::to_string(units.planned) + " 件"),
      std::string::npos)
      << r.err;
}

TEST_F(CliRun, EachGenreGetsItsOwnListings) {
  StartSim();
  const CliResult r = Run({"--pref", "13", "--cities", "新宿区", "--genres", "20,3,13"});
  EXPECT_LE(r.exitCode, 1) << r.err;
  ExpectFileIsTruth(ReadFile(OutFile()), TruthCsv({{}, 13, {"新宿区"}, {3, 13, 20}}));
  std::set<std::string> genreCodes;
  for (const LoggedRequest& request : ReadRequestLog(Sim().logFile())) {
    if (request.target.rfind("/search/delivery/", 0) != 0) continue;
    const std::string path = request.target.substr(17, request.target.find("/?") - 17);
    ASSERT_NE(path.find('/'), std::string::npos) << request.target;
    genreCodes.insert(path.substr(path.find('/') + 1));
  }
  EXPECT_EQ(genreCodes, (std::set<std::string>{"02", "05", "61"}));
}

// Small prefectures of a fixture database: the order is the prefectures' own, whatever the
// order given, and a city name two prefectures share stays in each.
TEST_F(CliRun, PrefectureRunFollowsThePrefectureOrder) {
  WriteFixtureDb(Home() / "fixture.db");
  UseDatabase(Home() / "fixture.db");
  StartSim();
  const CliResult r = Run({"--prefs", "34,5,1", "--all-genres"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<sim::ShopRecord> truth = Truth({{1, 5, 34}, 0, {}, {-1}});
  ASSERT_GT(truth.size(), 10u);
  ExpectFileIsTruth(ReadFile(OutFile()), sim::ExpectedCsv(truth));
}

TEST_F(CliRun, WithoutThePostalServiceNoCodeIsAskedFor) {
  StartSim("", /*postalLookup=*/false);
  const CliResult r = Run({"--pref", "13", "--cities", "千代田区", "--all-genres"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ExpectFileIsTruth(ReadFile(OutFile()), TruthCsv({{}, 13, {"千代田区"}, {-1}}, {}, false));
  for (const LoggedRequest& request : ReadRequestLog(Sim().logFile()))
    EXPECT_EQ(request.target.find("/PostanWs.aspx"), std::string::npos);
}

TEST_F(CliRun, KeepHistorySkipsEarlierShopsAndItsAbsenceWritesThemAgain) {
  StartSim();
  const std::vector<std::string> ward = {"--pref", "13", "--cities", "千代田区", "--all-genres"};
  ASSERT_EQ(Run(ward).exitCode, 0);
  const std::set<std::string> yesterday = IdsOf(Records());
  ASSERT_FALSE(yesterday.empty());

  std::vector<std::string> wider = {"--pref",        "13",           "--cities",
                                    "千代田区,港区", "--all-genres", "--keep-history"};
  EXPECT_EQ(Run(wider).exitCode, 0);
  ExpectFileIsTruth(ReadFile(OutFile()), TruthCsv({{}, 13, {"千代田区", "港区"}, {-1}}, yesterday));
  for (const std::string& id : IdsOf(Records())) EXPECT_EQ(yesterday.count(id), 0u) << id;

  std::vector<std::string> again = ward;
  again.push_back("--keep-history");
  const CliResult nothing = Run(again);
  EXPECT_EQ(nothing.exitCode, 1) << nothing.err;
  EXPECT_EQ(ReadFile(OutFile()), sim::CsvHeaderLine());

  EXPECT_EQ(Run(ward).exitCode, 0);
  ExpectFileIsTruth(ReadFile(OutFile()), TruthCsv({{}, 13, {"千代田区"}, {-1}}));
}

TEST_F(CliRun, CtrlCLeavesTheRowsWrittenSoFarAsWholeRecords) {
  StartSim();
  // Short pauses keep the run going for seconds, so the signal comes mid-run.
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "5"));
  const sim::Selection wards{{}, 13, {"千代田区", "中央区", "港区"}, {-1}};
  CliProcess cli(RunArgs({"--pref", "13", "--cities", "千代田区,中央区,港区", "--all-genres"}));
  // Waits for a few records; the guard only stops a run that never writes.
  for (int i = 0; i < 3000 && Records().size() < 3; ++i) usleep(20000);
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.exitCode, 130) << r.err;
  // The pair in hand at the cancel still gets its line; none after it.
  const UnitLines units = ProgressUnits(r.err, "郵便番号とジャンルの組 ");
  ASSERT_FALSE(units.steps.empty()) << r.err;
  EXPECT_LT(units.steps.size(), static_cast<std::size_t>(units.planned));
  EXPECT_EQ(units.steps, OneTo(static_cast<int>(units.steps.size()))) << r.err;
  const std::string file = ReadFile(OutFile());
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  const std::vector<std::string> records = Records();
  const std::vector<sim::ShopRecord> truth = Truth(wards);
  ASSERT_GE(records.size(), 3u);
  ASSERT_LT(records.size(), truth.size());
  const auto line = [](const sim::Columns& columns) {
    const std::string text = sim::CsvRecordLine(columns);
    return text.substr(0, text.size() - 2);
  };
  for (std::size_t i = 0; i + 1 < records.size(); ++i)
    EXPECT_EQ(records[i], line(truth[i].columns)) << "record " << i;
  // The shop in hand when the cancel came is still written, with what was read by then: its
  // block, the detail scan and the postal code look-up each stop at the cancel.
  const sim::ShopRecord& last = truth[records.size() - 1];
  const std::vector<std::string> values = ValuesOf(records.back());
  ASSERT_EQ(values.size(), 20u) << cp932::ToUtf8(records.back());
  EXPECT_EQ(values[0], last.id);
  for (std::size_t c = 1; c < 20; ++c) {
    EXPECT_TRUE(values[c].empty() || values[c] == ValuesOf(line(last.columns))[c] ||
                values[c] == ValuesOf(line(last.listingOnly))[c])
        << "column " << c << ": " << cp932::ToUtf8(values[c]);
  }
  EXPECT_FALSE(fs::exists(Home() / "db" / "tmp.dat"));
}

}  // namespace
}  // namespace zlv::test
