// Long runs: a cancelled or stopped run goes on with --resume; the portal going down stops a run
// and the pages changing shape raise the alarm, each keeping the record; the report's JSON.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "common/settings.h"
#include "sim/truth.h"
#include "sim/truth_csv.h"

namespace zlv::test {
namespace {

const sim::Selection kWards{{}, 13, {"千代田区", "中央区"}, {-1}};

class CliResume : public CliFixture {
 protected:
  std::vector<std::string> TruthLines(const sim::Selection& selection) const {
    std::vector<std::string> lines;
    for (const sim::ShopRecord& r : Truth(selection)) {
      const std::string line = sim::CsvRecordLine(r.columns);
      lines.push_back(line.substr(0, line.size() - 2));
    }
    return lines;
  }
  CliResult Resume() { return RunCli({"run", "--resume", "--home", Home().string()}); }
  // Every shop of the truth once, in its order; the records equal the truth's but for at most
  // `partial` of them (the shop in hand at a cancel keeps what had been read).
  void ExpectTruthWithPartial(const sim::Selection& selection, std::size_t partial) {
    const std::vector<std::string> truth = TruthLines(selection);
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), truth.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
      ASSERT_EQ(*IdsOf({records[i]}).begin(), *IdsOf({truth[i]}).begin()) << "record " << i;
      differing += records[i] != truth[i];
    }
    EXPECT_LE(differing, partial);
  }
};

TEST_F(CliResume, WithoutAnInterruptedRunThereIsNothingToResume) {
  const CliResult r = Resume();
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("続きから再開できる取得がありません"), std::string::npos) << r.err;
  const CliResult mixed = RunCli({"run", "--resume", "--prefs", "13"});
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_NE(mixed.err.find("'--resume' は '--prefs' と一緒に指定できません"), std::string::npos);
}

// Ctrl-C, then --resume: the same file ends as an unbroken run writes it, every shop whole (the
// shop in hand at the cancel is written whole or left to the resume), and the record is gone.
TEST_F(CliResume, ACancelledRunGoesOnWithResume) {
  StartSim();
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
  CliProcess cli(RunArgs(kChiyodaChuo));
  for (int i = 0; i < 3000 && Records().size() < 5; ++i) usleep(20000);
  cli.Signal(SIGINT);
  const CliResult cancelled = cli.Wait();
  ASSERT_EQ(cancelled.exitCode, 130) << cancelled.err;
  EXPECT_NE(cancelled.err.find("zelvino-cli run --resume"), std::string::npos);
  const std::size_t before = Records().size();
  ASSERT_LT(before, TruthLines(kWards).size());

  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
  const CliResult resumed = Resume();
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  ExpectTruthWithPartial(kWards, 0);
  EXPECT_EQ(Resume().exitCode, 2);  // a normal end leaves nothing to resume
}

// Ctrl-C as the fifth detail page has come in (during the pause after it, the likeliest moment
// of all): that shop is neither written nor put into the history, nothing more is asked, and
// the resume writes it whole.
TEST_F(CliResume, ACtrlCAfterADetailPageLeavesThatShopWholeToTheResume) {
  StartSim();
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "100"));
  CliProcess cli(RunArgs(kChiyodaChuo));
  std::string fifth;
  for (int i = 0; i < 6000 && fifth.empty(); ++i) {
    int details = 0;
    for (const LoggedRequest& r : ReadRequestLog(Sim().logFile())) {
      if (r.target.rfind("/shopDetail/", 0) == 0 && ++details == 5) fifth = r.target.substr(12);
    }
    if (fifth.empty()) usleep(5000);
  }
  ASSERT_FALSE(fifth.empty());
  cli.Signal(SIGINT);
  const CliResult cancelled = cli.Wait();
  ASSERT_EQ(cancelled.exitCode, 130) << cancelled.err;
  EXPECT_EQ(Records().size(), 4u);
  EXPECT_EQ(IdsOf(Records()).count(fifth), 0u);
  EXPECT_EQ(ReadRequestLog(Sim().logFile()).back().target, "/shopDetail/" + fifth);

  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
  const CliResult resumed = Resume();
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  ExpectTruthWithPartial(kWards, 0);
}

// A portal that stops answering stops the run after MaxFailuresInARow; once it is back, the run
// resumes and the file is whole.
TEST_F(CliResume, APortalThatStopsAnsweringStopsTheRunUntilItIsBack) {
  StartSim();
  ASSERT_TRUE(WriteIniValues(SettingsPath(Home()), "Network",
                             {{"PauseScale", "3"}, {"MaxFailuresInARow", "5"}}));
  CliProcess cli(RunArgs(kChiyodaChuo));
  for (int i = 0; i < 3000 && Records().size() < 5; ++i) usleep(20000);
  Sim().Stop();
  const CliResult stopped = cli.Wait();
  EXPECT_EQ(stopped.exitCode, 3) << stopped.err;
  EXPECT_NE(stopped.err.find("接続先から応答がありません（"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("の要求 5 件が続けて失敗しました）。最後の原因: "
                             "接続先に接続できませんでした"),
            std::string::npos)
      << stopped.err;

  StartSim();  // back, on another port: the settings follow it
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
  const CliResult resumed = Resume();
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  // Shops whose listing or page failed while the portal was down are collected on resuming,
  // and every postal code got its address answer, in one run or the other.
  EXPECT_EQ(IdsOf(Records()), IdsOf(TruthLines(kWards)));
  std::set<std::string> answered;
  for (const LoggedRequest& request : ReadRequestLog(Sim().logFile()))
    if (request.method == "POST")
      answered.insert(request.body.substr(request.body.find("zip=") + 4));
  for (std::size_t row : sim::TargetRows(TruthWorld().data(), kWards))
    EXPECT_EQ(answered.count(TruthWorld().data().posts()[row].postNum), 1u) << row;
}

// Pages of another shape stop the run at the tenth in a row, with whole records before it and
// nothing after; the record stays for a resume.
TEST_F(CliResume, PagesOfAnotherShapeRaiseTheAlarm) {
  const struct {
    const char* faults;
    const char* counts;
    std::size_t written;
  } cases[] = {
      {"path=/search/delivery/:reshape",
       "（店舗一覧 10 ページ続けて店舗が 1 件も見つかりませんでした）", 0},
      {"path=/shopDetail/:reshape", "（店舗詳細 10 ページ続けて項目が 1 つも見つかりませんでした）",
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    StartSim(c.faults);
    const CliResult r = Run(kChiyodaChuo);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(std::string("ページの構成が変わったため、店舗情報を読み取れません。") +
                         c.counts),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Records().size(), c.written);
    const std::string file = ReadFile(OutFile());
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    EXPECT_NE(Resume().exitCode, 2);  // the record was kept
  }
}

// --report writes the run's counts: requests by kind, failures by kind and by the cause's key,
// retries apart, the shops written, and how the run ended. The first detail page is dropped and
// asked again, and its second try gets an error status, as does the next one: two failed
// detail pages after one retry.
TEST_F(CliResume, TheReportCountsTheRun) {
  StartSim(
      "path=/shopDetail/:drop*1;path=/shopDetail/:status500*2;path=/PostanWs.aspx:status500*1");
  const std::filesystem::path report = Home() / "report.json";
  const CliResult r =
      Run({"--pref", "13", "--cities", "千代田区", "--all-genres", "--report", report.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("取得の内訳: 郵便番号とジャンルの組 "), std::string::npos) << r.err;
  const nlohmann::json json = nlohmann::json::parse(ReadFile(report));
  int listings = 0, details = 0, lookups = 0;
  for (const LoggedRequest& request : ReadRequestLog(Sim().logFile())) {
    listings += request.target.rfind("/search/delivery/", 0) == 0;
    details += request.target.rfind("/shopDetail/", 0) == 0;
    lookups += request.target.rfind("/PostanWs.aspx", 0) == 0;
  }
  EXPECT_EQ(json["end"], "rows");
  EXPECT_EQ(json["exitCode"], 0);
  EXPECT_EQ(json["shopsWritten"], Records().size());
  EXPECT_EQ(json["requests"]["listings"]["made"], listings);
  EXPECT_EQ(json["requests"]["details"]["made"], details - 1);  // the retry is the same request
  EXPECT_EQ(json["requests"]["details"]["retries"], 1);
  EXPECT_EQ(json["requests"]["details"]["failed"], 2);
  EXPECT_EQ(json["requests"]["postalLookups"]["made"], lookups);
  EXPECT_EQ(json["requests"]["postalLookups"]["failed"], 1);
  EXPECT_EQ(json["failuresByCause"], nlohmann::json({{"httpStatus", 3}}));
  EXPECT_GE(json["seconds"]["work"].get<double>(), 0.0);
}

}  // namespace
}  // namespace zlv::test
