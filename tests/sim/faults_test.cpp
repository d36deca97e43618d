// Fault switches: the rule grammar, and each fault as a client meets it over TLS.
#include <gtest/gtest.h>

#include "fixture_db.h"
#include "https_fetch.h"
#include "sim/fault_plan.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

using sim::FaultPlan;

TEST(FaultPlan, RejectsMalformedRules) {
  for (const char* rules : {"path=/a", "path=/a:melt", "rate=2", "rate=x:drop", "odd=1",
                            "path=/a:status5", "path=/a:drop*x"}) {
    EXPECT_THROW(FaultPlan(rules, 1), std::invalid_argument) << rules;
  }
  EXPECT_NO_THROW(
      FaultPlan("path=/shopDetail/:status500;rate=0.05;rate=0.1:stall|slow@/search/", 1));
}

TEST(FaultPlan, PathRulesCountAndRatesAreSeeded) {
  FaultPlan plan("path=/shopDetail/:drop*2;path=/search/:status404|empty", 7);
  EXPECT_EQ(plan.Decide(1, "/shopDetail/1").Name(), "drop");
  EXPECT_EQ(plan.Decide(2, "/search/delivery/1").kind.empty(), false);
  EXPECT_EQ(plan.Decide(3, "/shopDetail/1").Name(), "drop");
  EXPECT_EQ(plan.Decide(4, "/shopDetail/1").Name(), "");
  EXPECT_EQ(plan.Decide(5, "/addr/search_zip_api").Name(), "");

  auto count = [](std::uint64_t seed) {
    FaultPlan random("rate=0.3:empty@/search/", seed);
    std::string pattern;
    for (long seq = 1; seq <= 1000; ++seq)
      pattern += random.Decide(seq, "/search/x").kind.empty() ? '.' : 'F';
    EXPECT_EQ(random.Decide(1001, "/shopDetail/1").Name(), "");
    return pattern;
  };
  std::string first = count(3);
  EXPECT_EQ(first, count(3));
  EXPECT_NE(first, count(4));
  long faults = std::count(first.begin(), first.end(), 'F');
  EXPECT_GT(faults, 220);
  EXPECT_LT(faults, 380);
}

TEST(SimFaults, EachFaultReachesTheClient) {
  TempDir dir;
  WriteFixtureDb(dir / "ref.db");
  SimProcess sim({dir / "sim", dir / "ref.db", "",
                  "path=/shopDetail/:status503;path=/search/:empty;path=/PostanWs.aspx:drop;"
                  "path=/cgi-zip/:cut;path=/addr/:garbage;path=/stall:stall;path=/:slow"});
  const std::string ca = sim.caFile().string();
  auto get = [&](const std::string& target) { return Fetch(sim.root() + target, ca); };

  Fetched error = get("/shopDetail/13001001");
  EXPECT_EQ(error.status, 503);
  EXPECT_NE(error.body.find("<html"), std::string::npos);

  Fetched empty = get("/search/delivery/100000101/?sortCol=recommend&orderTyp=1");
  EXPECT_EQ(empty.code, CURLE_OK);
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());

  EXPECT_NE(get("/PostanWs.aspx?inputWords=x").code, CURLE_OK);

  Fetched cut = get("/cgi-zip/zipcode.php?pref=5&city=1052010&cmp=1&mode=list&addr=秋田市");
  EXPECT_NE(cut.code, CURLE_OK);

  std::string body = "&zip=1000001";
  Fetched garbage = Fetch(sim.root() + "/addr/search_zip_api", ca, &body);
  EXPECT_EQ(garbage.status, 200);
  EXPECT_FALSE(garbage.body.empty());
  EXPECT_EQ(garbage.body.find("regionName"), std::string::npos);

  EXPECT_EQ(Fetch(sim.root() + "/stall", ca, nullptr, {}, 1).code, CURLE_OPERATION_TIMEDOUT);

  Fetched slow = get("/");
  EXPECT_EQ(slow.code, CURLE_OK);
  EXPECT_NE(slow.body.find("Zelvino"), std::string::npos);

  std::vector<std::string> faults;
  for (const LoggedRequest& r : ReadRequestLog(sim.logFile())) faults.push_back(r.fault);
  EXPECT_EQ(faults, (std::vector<std::string>{"status503", "empty", "drop", "cut", "garbage",
                                              "stall", "slow"}));
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace zlv::test
