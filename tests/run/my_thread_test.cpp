// The run driver's own rules, with the portal unreachable (every request fails at once) so
// that only the driver's walk, its end and its failures are seen.
#include "run/my_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <mutex>

#include "page_fixture.h"
#include "run/run_session.h"
#include "run/store_run_host.h"
#include "run_db_fixture.h"

namespace zlv {
namespace {

class RecordingHost : public StoreRunHost {
 public:
  using StoreRunHost::StoreRunHost;
  std::vector<TargetRow> SelectTargets(const RunSelection& selection) override {
    ++selectCalls;
    return StoreRunHost::SelectTargets(selection);
  }
  void InitProgress(int total) override { unitTotal = total; }
  void StepProgress() override {
    ++steps;
    if (onStep) onStep();
  }
  void ShowShopProgress(const std::string& line) override { statusLines.push_back(line); }
  void NotifyEnd(const RunOutcome& outcome) override {
    ++endCalls;
    end = outcome;
  }

  int selectCalls = 0;
  int unitTotal = -1;
  int steps = 0;
  int endCalls = 0;
  std::vector<std::string> statusLines;
  RunOutcome end;
  std::function<void()> onStep;
};

class MyThreadTest : public test::RunDbFixture {
 protected:
  RunConfig Config() {
    RunConfig config;
    config.programFolder = ProgramFolder();
    config.network.portalRoot = "https://127.0.0.1:1";
    config.network.postalLookupRoot = "https://127.0.0.1:1";
    config.network.pauseScale = 0;
    config.selection.areas = PrefectureSelection{{13}};
    config.selection.genres = {3, 13};
    return config;
  }

  // The run as the product starts it: through the session, which makes its output.
  RunConfig Started(const RunConfig& config) {
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store_);
    NewRun run;
    run.selection = config.selection;
    run.outFile = ProgramFolder() / "out.csv";
    const SessionResult started = session.Start(run, config.network);
    EXPECT_TRUE(started.Ok()) << started.message;
    return session.Config();
  }

  void Run(const RunConfig& config) {
    TMyThread worker(Started(config), host_);
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(host_.endCalls, 1);
  }

  std::string OutFile() { return test::ReadFile(ProgramFolder() / "out.csv"); }

  Store store_{DatabaseFile()};
  RecordingHost host_{store_};
};

// A portal that cannot be reached: every pair is still walked, no stale answer is read, and the
// end is an error that says why.
TEST_F(MyThreadTest, EveryPairIsWalkedWhenEveryRequestFails) {
  test::WriteFile(ScratchFile(ProgramFolder()), "{\"data\":\"stale answer\"}");
  Run(Config());
  EXPECT_EQ(host_.unitTotal, 6);  // three postal codes of 東京都, two genres
  EXPECT_EQ(host_.steps, 6);
  EXPECT_TRUE(host_.statusLines.empty());
  EXPECT_EQ(
      host_.end.error.rfind("サーバーからページを 1 件も読み込めませんでした（要求 6 件がすべて"
                            "失敗）。最後の原因: 接続先に接続できませんでした（",
                            0),
      0u)
      << host_.end.error;
  EXPECT_FALSE(host_.end.shopsWritten);
  EXPECT_FALSE(host_.end.cancelled);
  EXPECT_EQ(OutFile(), CsvHeaderLine() + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(ScratchFile(ProgramFolder())));
}

TEST_F(MyThreadTest, AllGenresIsOneEntryPerPostalCode) {
  RunConfig config = Config();
  config.selection.allGenres = true;
  Run(config);
  EXPECT_EQ(host_.unitTotal, 3);
  EXPECT_EQ(host_.steps, 3);
}

TEST_F(MyThreadTest, NoTargetsLeaveTheHeaderAndNoProgressRange) {
  RunConfig config = Config();
  config.selection.areas = PrefectureSelection{{1}};
  // Scratch files a killed run left behind go, even when the run makes no request.
  test::WriteFile(ScratchFile(ProgramFolder()), "old answer");
  test::WriteFile(ScratchFile(ProgramFolder()).string() + ".part", "cut body");
  Run(config);
  EXPECT_EQ(host_.unitTotal, -1);
  EXPECT_EQ(OutFile(), CsvHeaderLine() + "\r\n");
  EXPECT_EQ(host_.end.error, "");
  EXPECT_FALSE(std::filesystem::exists(ScratchFile(ProgramFolder())));
  EXPECT_FALSE(std::filesystem::exists(ScratchFile(ProgramFolder()).string() + ".part"));
}

TEST_F(MyThreadTest, ACancelEndsTheRunAfterThePairInHand) {
  TMyThread worker(Started(Config()), host_);
  host_.onStep = [&] { worker.Terminate(); };
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(host_.steps, 1);
  EXPECT_TRUE(host_.end.cancelled);
  EXPECT_EQ(OutFile(), CsvHeaderLine() + "\r\n");
}

// A disk that takes no more: files of this process may not grow past a few bytes while the
// start writes the new file's header, so the write fails as on a full disk (EFBIG instead of
// ENOSPC); the database's own writes fail as well. The start is refused: no file, no temporary,
// no run recorded.
TEST_F(MyThreadTest, AFileThatCannotTakeItsHeaderRefusesTheStart) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 16;  // room for the scratch folder's one-byte probe, not for the header
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  RunSession session(zlv::ProgramFolder(ProgramFolder()), store_);
  NewRun run;
  run.selection = Config().selection;
  run.outFile = ProgramFolder() / "out.csv";
  const SessionResult started = session.Start(run, Config().network);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(started.Ok());
  EXPECT_FALSE(std::filesystem::exists(ProgramFolder() / "out.csv"));
  EXPECT_FALSE(store_.LoadRunRecord().has_value());
  for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(MyThreadTest, ADatabaseErrorEndsTheRunLikeANormalEnd) {
  Exec("DROP TABLE T03_POST;");
  test::WriteFile(ScratchFile(ProgramFolder()), "x");
  Run(Config());
  EXPECT_EQ(host_.end.error.rfind("データベースの処理に失敗しました", 0), 0u) << host_.end.error;
  EXPECT_EQ(OutFile(), CsvHeaderLine() + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(ScratchFile(ProgramFolder())));
}

}  // namespace
}  // namespace zlv
