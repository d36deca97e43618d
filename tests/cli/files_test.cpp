// Files the program reads because a setting, a record or its own folder names them: a FIFO at
// any of these names is refused at once with a message that names it, never waited on. Each
// command runs under a watchdog, so that a program that waits fails here instead of holding the
// suite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "common/settings.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

void MakeFifo(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void ExpectRefusedAtOnce(const CliResult& r, int exitCode, const std::string& part) {
  EXPECT_FALSE(r.timedOut) << "waited on a FIFO; printed: " << r.err;
  EXPECT_EQ(r.exitCode, exitCode) << r.err;
  EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

class CliFiles : public CliFixture {};

// The certificate file, the settings file and the database, each a FIFO, before any request.
TEST_F(CliFiles, AFifoNamedBySettingsOrTheFolderIsRefusedAtOnce) {
  const std::string home = Home().string();
  const fs::path ini = SettingsPath(Home());
  const fs::path fifo = Home() / "ca.pem";
  MakeFifo(fifo);
  const std::string isFifo = " は通常のファイルではありません（名前付きパイプ）。";

  // Set by hand: the setting itself is refused the same way.
  ExpectRefusedAtOnce(RunCliWithin({"config", "--home", home, "CaFile", fifo.string()}, kPatience),
                      2, "[Network] CaFile: 証明書ファイル " + fifo.string() + isFifo);
  ASSERT_TRUE(WriteIniValues(ini, "Network",
                             {{"PortalRoot", "https://127.0.0.1:9"},
                              {"PostalSiteRoot", "https://127.0.0.1:9"},
                              {"CaFile", fifo.string()}}));
  const std::vector<std::string> run = RunArgs({"--prefs", "13", "--all-genres"});
  ExpectRefusedAtOnce(RunCliWithin(run, kPatience), 3,
                      "[Network] CaFile: 証明書ファイル " + fifo.string() + isFifo);
  // The rebuild's requests fail at once, each refused before libcurl would open the file.
  EXPECT_FALSE(
      RunCliWithin({"rebuild-postal", "--home", home, "--supplement"}, kPatience).timedOut);

  MakeFifo(ini);
  ExpectRefusedAtOnce(RunCliWithin({"config", "--home", home}, kPatience), 3,
                      "設定ファイル " + ini.string() + isFifo);
  ExpectRefusedAtOnce(RunCliWithin(run, kPatience), 3, "設定ファイル " + ini.string() + isFifo);
  fs::remove(ini);

  const fs::path database = Home() / "db" / "zlv_data.db";
  MakeFifo(database);
  ExpectRefusedAtOnce(RunCliWithin({"areas", "--home", home}, kPatience), 3,
                      "データベースファイル " + database.string() + isFifo);
}

// An interrupted run's file and a workbook run's journal, each swapped for a FIFO: the resume
// refuses at once, naming the file; the next run and a drop go on at once without the journal.
TEST_F(CliFiles, AFifoInPlaceOfTheRunsFileOrItsJournalIsRefusedAtOnce) {
  StartSim("path=/search/delivery/:reshape");  // the alarm stops the run, its record kept
  const std::vector<std::string> wards = {"--pref", "13", "--cities", "千代田区", "--all-genres"};
  const std::vector<std::string> resume = {"run", "--resume", "--home", Home().string()};
  const std::string isFifo = " は通常のファイルではありません（名前付きパイプ）。";

  ASSERT_EQ(RunCliWithin(RunArgs(wards), kPatience).exitCode, 3);
  MakeFifo(OutFile());
  ExpectRefusedAtOnce(RunCliWithin(resume, kPatience), 3,
                      "出力ファイル " + OutFile().string() + isFifo);
  ASSERT_EQ(RunCliWithin({"run", "--discard", "--home", Home().string()}, kPatience).exitCode, 0);
  fs::remove(OutFile());

  const fs::path book = OutFile().parent_path() / "list.xlsx";
  std::vector<std::string> workbookRun = {"run", "--home", Home().string(), "--out", book.string()};
  workbookRun.insert(workbookRun.end(), wards.begin(), wards.end());
  ASSERT_EQ(RunCliWithin(workbookRun, kPatience).exitCode, 3);
  const fs::path journal = Home() / "db" / "zlv_journal.csv";
  ASSERT_TRUE(fs::is_regular_file(journal));
  MakeFifo(journal);
  ExpectRefusedAtOnce(RunCliWithin(resume, kPatience), 3,
                      "中断した取得の記録ファイル " + journal.string() + isFifo);
  // The next run and a drop go on without it: the interrupted run's workbook is not written
  // from a journal it does not have, and the history forgets the shops that run added.
  const std::string goneOn =
      "中断した取得のブックは書き出していません: 記録ファイル " + journal.string() + isFifo;
  ExpectRefusedAtOnce(RunCliWithin(workbookRun, kPatience), 3, goneOn);
  MakeFifo(journal);
  ExpectRefusedAtOnce(RunCliWithin({"run", "--discard", "--home", Home().string()}, kPatience), 0,
                      goneOn);
  EXPECT_FALSE(fs::exists(journal));
}

}  // namespace
}  // namespace zlv::test
