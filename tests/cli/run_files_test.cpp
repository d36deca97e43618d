// The run's files as a careless or hostile user meets them: a report or output path that names
// the program's own files, a file that is no file, or nothing writable is refused before anything
// changes; a resume appends only to its own file, or says how to drop the run; and a kill
// between a record and its history row does not write that shop twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "common/settings.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

const std::string kOldBytes = "an earlier file\n";

class CliRunFiles : public CliFixture {
 protected:
  CliResult Resume() { return RunCli({"run", "--resume", "--home", Home().string()}); }
  fs::path Database() const { return Home() / "db" / "zlv_data.db"; }

  // A run cancelled with Ctrl-C after a few records: its record stays for a resume.
  void InterruptedRun() {
    fs::remove(OutFile());  // the records counted below are the new run's
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
    CliProcess cli(RunArgs(kChiyodaChuo));
    for (int i = 0; i < 3000 && Records().size() < 3; ++i) usleep(20000);
    cli.Signal(SIGINT);
    ASSERT_EQ(cli.Wait().exitCode, 130);
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
  }
};

// Each refused before the first request: the earlier output, the database and the settings are
// as they were, and nothing a path names is removed.
TEST_F(CliRunFiles, PathsThatCannotTakeTheRunsFilesAreRefusedBeforeItStarts) {
  StartSim();
  WriteFile(OutFile(), kOldBytes);
  ASSERT_EQ(::mkfifo((Home() / "pipe").c_str(), 0600), 0);
  fs::create_symlink(Home() / "pipe", Home() / "to-pipe.csv");
  fs::create_hard_link(Database(), Home() / "db-link.csv");
  const std::string database = ReadFile(Database());
  const std::string settings = ReadFile(SettingsPath(Home()));
  const std::string out = OutFile().string();
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--report", out}, "出力ファイルと同じファイルです"},
      {{"--report", Database().string()}, "このプログラムが使うファイルのため指定できません"},
      {{"--report", SettingsPath(Home()).string()},
       "このプログラムが使うファイルのため指定できません"},
      {{"--report", Home().string()}, "通常のファイルではありません"},
      {{"--report", (Home() / "missing" / "r.json").string()}, "がありません"},
      {{"--report", "/dev/full"}, "通常のファイルではありません"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = kChiyodaChuo;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = Run(args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  for (const fs::path& target : {Home() / "pipe", Home() / "to-pipe.csv", Home() / "db-link.csv",
                                 Home(), fs::path("/dev/null")}) {
    const CliResult r = RunCli({"run", "--home", Home().string(), "--pref", "13", "--cities",
                                "千代田区", "--all-genres", "--out", target.string()});
    SCOPED_TRACE(target.string());
    EXPECT_EQ(r.exitCode, 3) << r.err;
  }
  EXPECT_EQ(ReadFile(OutFile()), kOldBytes);
  EXPECT_EQ(ReadFile(Database()), database);
  EXPECT_EQ(ReadFile(SettingsPath(Home())), settings);
  EXPECT_TRUE(fs::is_fifo(Home() / "pipe"));
  EXPECT_TRUE(fs::is_symlink(Home() / "to-pipe.csv"));
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

// A mistyped --out leaves the interrupted run resumable; a resume whose file is gone says so and
// how to drop the run, and --discard does, keeping the history.
TEST_F(CliRunFiles, AnInterruptedRunIsKeptByAFailedStartAndCanBeDropped) {
  StartSim();
  InterruptedRun();
  const std::string file = ReadFile(OutFile());
  const CliResult typo =
      RunCli({"run", "--home", Home().string(), "--pref", "13", "--cities", "千代田区",
              "--all-genres", "--out", (Home() / "no-such-folder" / "a.csv").string()});
  EXPECT_EQ(typo.exitCode, 3) << typo.err;
  EXPECT_EQ(ReadFile(OutFile()), file);

  fs::rename(OutFile(), Home() / "moved.csv");
  const CliResult gone = Resume();
  EXPECT_EQ(gone.exitCode, 3) << gone.err;
  EXPECT_NE(gone.err.find(OutFile().string()), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find("zelvino-cli run --discard"), std::string::npos) << gone.err;

  fs::rename(Home() / "moved.csv", OutFile());  // put back: the run goes on
  const CliResult back = Resume();
  EXPECT_EQ(back.exitCode, 0) << back.err;

  InterruptedRun();
  const CliResult dropped = RunCli({"run", "--discard", "--home", Home().string()});
  EXPECT_EQ(dropped.exitCode, 0) << dropped.err;
  EXPECT_EQ(Resume().exitCode, 2);
  EXPECT_EQ(RunCli({"run", "--discard", "--home", Home().string()}).exitCode, 2);
}

// A file re-saved by a spreadsheet (LF line ends) is not appended to: the resume refuses it and
// leaves it as it is.
TEST_F(CliRunFiles, AResumeDoesNotAppendToAFileSavedAgainInAnotherForm) {
  StartSim();
  InterruptedRun();
  std::string bytes = ReadFile(OutFile());
  for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;) bytes.erase(at, 1);
  WriteFile(OutFile(), bytes);
  const CliResult r = Resume();
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("保存し直された"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(OutFile()), bytes);
}

// The run is killed after a record reached the file and while its history row waits on the
// database (another connection holds the write lock); the resume writes every shop once.
TEST_F(CliRunFiles, AKillBetweenARecordAndItsHistoryRowWritesNoShopTwice) {
  StartSim();
  ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
  CliProcess cli(RunArgs(kChiyodaChuo));
  for (int i = 0; i < 3000 && Records().size() < 3; ++i) usleep(20000);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  // The run meets the lock at its next write: a record's history row, or a finished pair,
  // which is let through for a moment until a record comes while the lock is held.
  bool recordWaits = false;
  for (int round = 0; round < 50 && !recordWaits; ++round) {
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::size_t held = Records().size();
    for (int i = 0; i < 30 && !recordWaits; ++i) {
      usleep(10000);
      recordWaits = Records().size() > held;
    }
    if (!recordWaits) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      usleep(200000);
    }
  }
  ASSERT_TRUE(recordWaits);  // a record came, and its history row waits on the lock
  cli.Signal(SIGKILL);
  cli.Wait();
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  const CliResult resumed = Resume();
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  const std::vector<std::string> records = Records();
  EXPECT_EQ(IdsOf(records).size(), records.size());
  EXPECT_EQ(records.size(), Truth({{}, 13, {"千代田区", "中央区"}, {-1}}).size());
  EXPECT_NE(resumed.err.find("数えられていません"), std::string::npos) << resumed.err;
}

}  // namespace
}  // namespace zlv::test
