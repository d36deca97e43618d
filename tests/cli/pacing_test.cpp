// The pauses as the portal sees them, from the simulator's timing file: no request follows an
// answer sooner than that answer's pause, and a cancel while the run waits sends nothing more.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "common/retry_wait.h"
#include "common/settings.h"
#include "run/run_config.h"

namespace zlv::test {
namespace {

class CliPacing : public CliFixture {};

// The fixed pause after a request, by the service its target belongs to.
int PauseMsOf(const std::string& target) {
  if (target.starts_with("/addr/")) return kAddressPauseMs;
  if (target.starts_with("/search/delivery/")) return kListingPauseMs;
  if (target.starts_with("/shopDetail/")) return kDetailPauseMs;
  return kPostalPauseMs;
}

// The timing file's lines in request order, stopped simulator first so that every line is in.
std::vector<TimedRequest> TimingOf(SimProcess& sim, const std::filesystem::path& file) {
  EXPECT_EQ(sim.Stop(), 0);
  std::vector<TimedRequest> lines = ReadTimingFile(file);
  std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.seq < b.seq; });
  return lines;
}

// The work on each answer (reading, parsing, the history, the record's sync) falls inside the
// pause: whatever it took, the gap from the answer's last byte to the next connection is at
// least the answered request's pause, and after a failed try its pause and then the wait before
// the retry.
TEST_F(CliPacing, NoRequestFollowsAnAnswerSoonerThanItsPause) {
  constexpr int kScale = 10;
  StartSim("path=/addr/:status503*1", true, true);
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", std::to_string(kScale)));
  const CliResult r = Run({"--pref", "13", "--cities", "新島村", "--all-genres"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(OutFile()), TruthCsv({{}, 13, {"新島村"}, {-1}}));

  const std::vector<LoggedRequest> log = ReadRequestLog(Sim().logFile());
  const std::vector<TimedRequest> timing = TimingOf(Sim(), TimingFile());
  ASSERT_EQ(timing.size(), log.size());
  ASSERT_GT(log.size(), 10u);
  NetworkSettings network;
  network.pauseScale = kScale;
  const long long retryWaitMs = *RetryWaitMs({Outcome::kHttpStatus, 503, -1, {}}, 1, network);
  int retried = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(timing[i].seq, log[i].seq);
    EXPECT_EQ(timing[i].method + " " + timing[i].target, log[i].method + " " + log[i].target);
    EXPECT_LE(timing[i].connected, timing[i].arrived);
    EXPECT_LE(timing[i].arrived, timing[i].lastByte);
    if (i + 1 == log.size()) break;
    long long wantedMs = ScaledPauseMs(PauseMsOf(log[i].target), kScale);
    if (log[i].fault != "none") {
      wantedMs += retryWaitMs;
      ++retried;
    }
    EXPECT_GE(timing[i + 1].connected - timing[i].lastByte, wantedMs / 1000.0)
        << "after request " << log[i].seq << " " << log[i].target;
  }
  EXPECT_EQ(retried, 1);
}

// A cancel during the wait before the next request ends the run at once: nothing more is sent,
// and the request that was waiting is neither counted nor failed.
TEST_F(CliPacing, ACancelWhileWaitingSendsNothingMore) {
  constexpr int kScale = 300;  // 2.4 s after the first address answer
  StartSim("", true, true);
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", std::to_string(kScale)));
  const std::filesystem::path report = Home() / "report.json";
  CliProcess cli(
      RunArgs({"--pref", "13", "--cities", "新島村", "--all-genres", "--report", report.string()}));
  // The first answer has gone out; the guard only stops a run that never asks.
  for (int i = 0; i < 3000 && ReadTimingFile(TimingFile()).empty(); ++i) usleep(5000);
  usleep(100000);
  cli.Signal(SIGINT);
  const CliResult r = cli.WaitAtMost(std::chrono::seconds(60));
  EXPECT_EQ(r.exitCode, 130) << r.err;
  const std::vector<TimedRequest> timing = TimingOf(Sim(), TimingFile());
  ASSERT_EQ(timing.size(), 1u);
  EXPECT_EQ(ReadRequestLog(Sim().logFile()).size(), 1u);
  const nlohmann::json json = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(json["end"], "cancelled");
  EXPECT_EQ(json["requests"]["addressAnswers"]["made"], 1);
  EXPECT_EQ(json["requests"]["listings"]["made"], 0);
  EXPECT_EQ(json["failuresByCause"], nlohmann::json::object());
  // The wait was cut short: the pause counted is the time really waited.
  EXPECT_LT(json["seconds"]["pauses"].get<double>(),
            ScaledPauseMs(kAddressPauseMs, kScale) / 1000.0);
}

}  // namespace
}  // namespace zlv::test
