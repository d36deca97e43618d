// Injected faults cost only the items they hit: a detail page that fails leaves the record
// with its listing's columns, a postal answer that fails leaves 郵便番号 empty, a failed
// address answer or listing loses (for now) the shops only it would have shown. Nothing
// crashes, nothing hangs, nothing wrong is written.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "common/cp932.h"
#include "common/settings.h"
#include "sim/truth_csv.h"

namespace zlv::test {
namespace {

std::string Line(const sim::Columns& columns) {
  const std::string line = sim::CsvRecordLine(columns);
  return line.substr(0, line.size() - 2);
}

class CliFaults : public CliFixture {
 protected:
  // Checks every written record against the truth, given which requests failed (a request
  // asked again counts by its last try), and returns how many of the truth's shops were written.
  std::size_t CheckRecords(const sim::Selection& selection) {
    std::map<std::string, bool> detailFailed, postalFailed;
    std::string lastDetail;
    for (const LoggedRequest& request : ReadRequestLog(Sim().logFile())) {
      const bool failed = request.fault != "none" && request.fault != "slow";
      if (request.target.rfind("/shopDetail/", 0) == 0) {
        lastDetail = request.target.substr(12);
        detailFailed[lastDetail] = failed;
      } else if (request.target.rfind("/PostanWs.aspx", 0) == 0) {
        postalFailed[lastDetail] = failed;
      }
    }
    std::set<std::string> failedDetail, failedPostal;
    for (const auto& [id, failed] : detailFailed)
      if (failed) failedDetail.insert(id);
    for (const auto& [id, failed] : postalFailed)
      if (failed) failedPostal.insert(id);
    std::map<std::string, const sim::ShopRecord*> truth;
    const std::vector<sim::ShopRecord> records = Truth(selection);
    for (const sim::ShopRecord& r : records) truth[r.id] = &r;

    std::set<std::string> seen;
    for (const std::string& written : Records()) {
      const std::string id = *IdsOf({written}).begin();
      EXPECT_TRUE(seen.insert(id).second) << "written twice: " << id;
      const auto it = truth.find(id);
      if (it == truth.end()) {
        ADD_FAILURE() << "not in the truth: " << cp932::ToUtf8(written);
        continue;
      }
      sim::Columns expected = it->second->columns;
      if (failedDetail.count(id)) {
        expected = it->second->listingOnly;
      } else if (failedPostal.count(id)) {
        expected[8].clear();
      }
      EXPECT_EQ(cp932::ToUtf8(written), cp932::ToUtf8(Line(expected)));
    }
    return seen.size();
  }
};

const sim::Selection kWards{{}, 13, {"千代田区", "中央区", "港区"}, {-1}};

// Without retries, each fault costs its item and nothing else.
TEST_F(CliFaults, EachKindOfFaultCostsOnlyItsItem) {
  StartSim(
      "path=/shopDetail/:status500*2;path=/shopDetail/:empty|drop|cut|garbage|slow*5;"
      "path=/PostanWs.aspx:status404|drop|empty|garbage*4;"
      "path=/search/delivery/:status503|empty|cut*3;path=/addr/:garbage|drop|status500*3");
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "Retries", "0"));
  const CliResult r = Run(kChiyodaChuoMinato);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::size_t written = CheckRecords(kWards);
  EXPECT_GE(written * 10, Truth(kWards).size() * 8);
  int faults = 0, unanswered = 0;
  for (const LoggedRequest& request : ReadRequestLog(Sim().logFile())) {
    faults += request.fault != "none";
    // Here every error status is one the request does not take as an answer; a detail page
    // without a labelled item (empty, garbage) is a page that could not be read too.
    const bool unreadDetail = request.target.rfind("/shopDetail/", 0) == 0 &&
                              (request.fault == "empty" || request.fault == "garbage");
    unanswered += request.fault == "drop" || request.fault == "cut" ||
                  request.fault.rfind("status", 0) == 0 || unreadDetail;
  }
  EXPECT_EQ(faults, 17);
  // A request without a whole answer, or with an error status, is a page that could not be read.
  ASSERT_GT(unanswered, 0);
  EXPECT_NE(
      r.err.find("読み込めなかったページが " + std::to_string(unanswered) + " 件ありました（"),
      std::string::npos)
      << r.err;
}

// A detail page that answers 200 without a labelled item (a layout changed on some pages only, an
// empty page) has not given the shop's details: written from its listing, kept out of the
// history, counted as unread (noItems), and collected whole by a later run keeping the history.
TEST_F(CliFaults, DetailPagesWithoutItemsStayOutOfTheHistoryUntilALaterRunReadsThem) {
  const sim::Selection ward{{}, 13, {"千代田区"}, {-1}};
  const std::vector<std::string> wardArgs = {"--pref", "13", "--cities", "千代田区",
                                             "--all-genres"};
  for (const std::string kind : {"reshape", "empty"}) {
    SCOPED_TRACE(kind);
    StartSim("rate=0.5:" + kind + "@/shopDetail/");
    const std::filesystem::path report = OutFile().parent_path() / "report.json";
    std::vector<std::string> args = wardArgs;
    args.insert(args.end(), {"--report", report.string()});
    const CliResult first = Run(args);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const std::size_t written = CheckRecords(ward);
    std::set<std::string> unread;
    for (const LoggedRequest& request : ReadRequestLog(Sim().logFile())) {
      if (request.fault == kind) unread.insert(request.target.substr(12));
    }
    ASSERT_GT(unread.size(), 2u);
    ASSERT_LT(unread.size(), written);
    const nlohmann::json json = nlohmann::json::parse(ReadFile(report));
    EXPECT_EQ(json["failuresByCause"]["noItems"], unread.size());
    EXPECT_EQ(json["requests"]["details"]["failed"], unread.size());
    EXPECT_NE(first.err.find("読み込めなかったページが " + std::to_string(unread.size()) +
                             " 件ありました（店舗詳細 " + std::to_string(unread.size()) + " 件）"),
              std::string::npos)
        << first.err;

    std::set<std::string> whole = IdsOf(Records());
    for (const std::string& id : unread) whole.erase(id);
    StartSim();
    std::vector<std::string> later = wardArgs;
    later.push_back("--keep-history");
    const CliResult second = Run(later);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(IdsOf(Records()), unread);
    EXPECT_EQ(ReadFile(OutFile()), TruthCsv(ward, whole));
  }
}

// A wait the server asks for is told while it lasts and apart from the pauses at the end; a
// server whose waits would pass MaxServerWaitMinutes stops the run, its record kept.
TEST_F(CliFaults, WaitsTheServerAsksForAreToldAndBounded) {
  const std::vector<std::string> island = {"--pref", "13", "--cities", "青ヶ島村", "--all-genres"};
  StartSim("path=/addr/:status503ra1*1");
  const CliResult waited = Run(island);
  EXPECT_EQ(waited.exitCode, 0) << waited.err;
  EXPECT_NE(waited.err.find("\n[1/1] サーバーの指示で 1 秒待っています（再試行 1/2）\n"),
            std::string::npos)
      << waited.err;
  EXPECT_NE(waited.err.find("送り直す前の待ち時間 1."), std::string::npos) << waited.err;
  EXPECT_NE(waited.err.find("（うちサーバーの指示 1."), std::string::npos) << waited.err;

  StartSim("path=/addr/:status503ra61");
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "MaxServerWaitMinutes", "1"));
  const CliResult stopped = Run(island);
  EXPECT_EQ(stopped.exitCode, 3) << stopped.err;
  EXPECT_NE(stopped.err.find("サーバーから待つように求められた時間が合計で上限の 1 分に達するため"),
            std::string::npos)
      << stopped.err;
  EXPECT_EQ(stopped.err.find("待っています"), std::string::npos) << stopped.err;
  const CliResult resumed = RunCli({"run", "--resume", "--home", Home().string()});
  EXPECT_EQ(resumed.exitCode, 3) << resumed.err;  // the server still asks: stopped again
  EXPECT_NE(resumed.err.find("上限の 1 分"), std::string::npos) << resumed.err;
}

TEST_F(CliFaults, FaultsAnywhereAtRandomNeverBreakTheRun) {
  StartSim("rate=0.08:status500|empty|drop|cut|garbage|slow");
  const CliResult r = Run(kChiyodaChuoMinato);
  EXPECT_LE(r.exitCode, 1) << r.err;
  CheckRecords(kWards);
}

// A server that stops sending costs the stall limit of the settings, then only that item.
TEST_F(CliFaults, AStalledDetailPageCostsOnlyThatShop) {
  StartSim("path=/shopDetail/:stall*1");
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "StallSeconds", "2"));
  const auto start = std::chrono::steady_clock::now();
  const CliResult r = Run({"--pref", "13", "--cities", "千代田区", "--all-genres"});
  // Far below the 60-second default: the setting, not the default, ended the stall.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(CheckRecords({{}, 13, {"千代田区"}, {-1}}), Truth({{}, 13, {"千代田区"}, {-1}}).size());
}

// Ctrl-C while a request waits on a server that stopped sending ends that request at once, not
// at the stall limit, and leaves no scratch file.
TEST_F(CliFaults, ACtrlCEndsAStalledRequestAtOnce) {
  StartSim("path=/search/delivery/:stall*1");
  CliProcess cli(RunArgs({"--pref", "13", "--cities", "千代田区", "--all-genres"}));
  const auto stalled = [&] {
    for (const LoggedRequest& request : ReadRequestLog(Sim().logFile()))
      if (request.fault == "stall") return true;
    return false;
  };
  for (int i = 0; i < 1500 && !stalled(); ++i) usleep(20000);
  ASSERT_TRUE(stalled());
  usleep(200000);  // the client is reading the stalled answer by now
  const auto start = std::chrono::steady_clock::now();
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait();
  // Generous: the stall limit of 60 s is what ended it before.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Home() / "db" / "tmp.dat"));
  EXPECT_FALSE(std::filesystem::exists(Home() / "db" / "tmp.dat.part"));
}

}  // namespace
}  // namespace zlv::test
