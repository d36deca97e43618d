// A workbook run interrupted, then its workbook's surroundings changed behind its back: a
// workbook that cannot be written never blocks the folder (its journal is kept under a name of
// its own), a name now holding another file is never written through, a journal that is gone
// takes its shops out of the history, and a temporary is removed only while it is the run's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cli_fixture.h"
#include "common/program_files.h"
#include "common/settings.h"
#include "fixture_db.h"
#include "xlsx_cells.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t RecordsOf(const std::string& bytes) {
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines == 0 ? 0 : lines - 1;
}

class CliWorkbookGuard : public CliFixture {
 protected:
  CliWorkbookGuard() { StartSim(); }

  fs::path Book() const { return OutFile().parent_path() / "list.xlsx"; }
  fs::path Journal() const { return ProgramFolder(Home()).Journal(); }
  std::vector<std::string> ArgsFor(const fs::path& out) const {
    return {"run",    "--home", Home().string(), "--out",           out.string(),
            "--pref", "13",     "--cities",      "千代田区,中央区", "--all-genres"};
  }
  CliResult Verb(const std::string& verb) {
    return RunCli({"run", verb, "--home", Home().string()});
  }
  int HistoryRows() {
    return std::stoi(QuerySql(Home() / "db" / "zlv_data.db", "SELECT count(*) FROM T00_DATA"));
  }

  // A workbook run killed after a few records: its record, its journal and its header-only
  // workbook are left.
  void KilledRun() {
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
    {
      CliProcess cli(ArgsFor(Book()));
      for (int i = 0; i < 3000 && RecordsOf(Bytes(Journal())) < 4; ++i) usleep(20000);
      ASSERT_GE(RecordsOf(Bytes(Journal())), 4u);
      cli.Signal(SIGKILL);
      cli.Wait();
    }
    ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
  }

  // The journal kept beside itself, named in the message, holding the journal's bytes.
  void ExpectJournalKeptAside(const CliResult& r, const std::string& journal) {
    const std::string head = Journal().parent_path().string() + "/zlv_journal-";
    const std::size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    // zlv_journal-YYYYMMDD-HHMMSS.csv
    const std::string stamp = r.err.substr(at + head.size(), 19);
    ASSERT_EQ(stamp.size(), 19u) << r.err;
    for (std::size_t i = 0; i < 15; ++i) {
      if (i == 8) {
        EXPECT_EQ(stamp[i], '-') << stamp;
      } else {
        EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
      }
    }
    EXPECT_EQ(stamp.substr(15), ".csv") << stamp;
    const std::string kept = head + stamp;
    EXPECT_NE(r.err.find("表計算ソフトで開けます"), std::string::npos) << r.err;
    EXPECT_EQ(Bytes(kept), journal);
    EXPECT_FALSE(fs::exists(Journal()));
  }
};

// The workbook's folder gone or a folder at its name: a drop and a new run each go on, the
// journal kept under a name of its own; a resume says what is wrong.
TEST_F(CliWorkbookGuard, AWorkbookThatCannotBeWrittenKeepsItsJournalAside) {
  const fs::path folder = OutFile().parent_path() / "stick";
  const fs::path book = folder / "list.xlsx";
  for (const bool newRun : {false, true}) {
    for (const bool folderGone : {true, false}) {
      SCOPED_TRACE(std::string(newRun ? "new run" : "drop") + (folderGone ? ", folder gone" : ""));
      fs::create_directories(folder);
      ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "3"));
      {
        CliProcess cli(ArgsFor(book));
        for (int i = 0; i < 3000 && RecordsOf(Bytes(Journal())) < 4; ++i) usleep(20000);
        cli.Signal(SIGKILL);
        cli.Wait();
      }
      ASSERT_TRUE(WriteIniValue(SettingsPath(Home()), "Network", "PauseScale", "0"));
      const std::string journal = Bytes(Journal());
      ASSERT_GE(RecordsOf(journal), 4u);
      fs::remove_all(folder);
      if (!folderGone) fs::create_directories(book);  // a folder at the workbook's name

      const CliResult resume = Verb("--resume");
      EXPECT_EQ(resume.exitCode, 3) << resume.err;
      EXPECT_NE(resume.err.find("--discard"), std::string::npos) << resume.err;

      const CliResult r = newRun ? RunCli(ArgsFor(OutFile())) : Verb("--discard");
      EXPECT_EQ(r.exitCode, 0) << r.err;
      ExpectJournalKeptAside(r, journal);
      EXPECT_EQ(Verb("--resume").exitCode, 2);
      for (const fs::directory_entry& entry : fs::directory_iterator(Journal().parent_path()))
        if (entry.path().filename().string().rfind("zlv_journal-", 0) == 0) fs::remove(entry);
      fs::remove_all(folder);
    }
  }
}

// The workbook's name swapped for a link to another file, another file, or the workbook saved
// again: a resume and a drop refuse, say how to go on, and write nothing through it; once that
// file is moved aside the drop writes the workbook.
TEST_F(CliWorkbookGuard, OnlyTheRunsOwnWorkbookIsWritten) {
  const fs::path victim = OutFile().parent_path() / "victim.txt";
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"link", "リンクに置き換わっています"},
               {"another file", "別のファイルです"},
               {"saved again", "書き換えられています"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KilledRun();
    const std::string name = c.name;
    { std::ofstream(victim) << "9 bytes!!"; }
    if (name == "link") {
      fs::remove(Book());
      fs::create_symlink(victim, Book());
    } else if (name == "another file") {
      fs::copy_file(victim, Book().string() + ".new");
      fs::rename(Book().string() + ".new", Book());
    } else {
      std::ofstream(Book(), std::ios::app) << "edited";
    }
    const std::string before = Bytes(Book());
    for (const char* verb : {"--resume", "--discard"}) {
      const CliResult r = Verb(verb);
      EXPECT_EQ(r.exitCode, 3) << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("別の場所へ移してから"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Bytes(victim), "9 bytes!!");
    EXPECT_EQ(Bytes(Book()), before);
    fs::rename(Book(), OutFile().parent_path() / "moved aside");
    const std::size_t records = RecordsOf(Bytes(Journal()));
    const CliResult dropped = Verb("--discard");
    ASSERT_EQ(dropped.exitCode, 0) << dropped.err;
    EXPECT_EQ(XlsxRows(Book()).size(), records + 1);
  }
}

// A drop whose journal is gone writes no workbook, claims no rows, and takes the run's shops out
// of the history, so that a run keeping the history collects them again.
TEST_F(CliWorkbookGuard, ADropWithoutItsJournalForgetsTheRunsShops) {
  KilledRun();
  const int shops = HistoryRows();
  ASSERT_GE(shops, 1);
  fs::remove(Journal());
  const CliResult r = Verb("--discard");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("店舗 " + std::to_string(shops) + " 件を履歴から外しました"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("書き出しました"), std::string::npos) << r.err;
  EXPECT_EQ(HistoryRows(), 0);
  EXPECT_EQ(XlsxRows(Book()).size(), 1u);
}

// A journal cut inside its last record: the drop's workbook leaves that part out.
TEST_F(CliWorkbookGuard, APartialLastRecordIsLeftOut) {
  KilledRun();
  const std::size_t records = RecordsOf(Bytes(Journal()));
  fs::resize_file(Journal(), fs::file_size(Journal()) - 5);
  ASSERT_EQ(Verb("--discard").exitCode, 0);
  const auto rows = XlsxRows(Book());
  ASSERT_EQ(rows.size(), records);  // the header and every whole record
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows.front().size());
}

// Temporaries a kill left: removed at the next drop only while they are the files noted; a file
// of the user's that merely looks like one, and a noted name now holding another file, stay.
TEST_F(CliWorkbookGuard, OnlyTheRunsOwnTemporariesAreRemoved) {
  KilledRun();
  const fs::path dir = OutFile().parent_path();
  const fs::path left = dir / ".list.xlsx.123456.tmp", replaced = dir / ".list.xlsx.654321.tmp",
                 lookalike = dir / ".list.xlsx.111111.tmp";
  for (const fs::path& file : {left, replaced, lookalike}) std::ofstream(file) << "x";
  const fs::path database = Home() / "db" / "zlv_data.db";
  for (const fs::path& file : {left, replaced}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    ExecSql(database, "INSERT INTO T93_RUN_TEMPORARY (Path, Device, Inode) VALUES ('" +
                          file.string() + "', " + std::to_string(info.st_dev) + ", " +
                          std::to_string(info.st_ino) + ")");
  }
  fs::copy_file(lookalike, dir / "copy");
  fs::rename(dir / "copy", replaced);
  ASSERT_EQ(Verb("--discard").exitCode, 0);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(replaced));
  EXPECT_TRUE(fs::exists(lookalike));
  EXPECT_EQ(QuerySql(database, "SELECT count(*) FROM T93_RUN_TEMPORARY"), "0\n");
}

// An extension that contradicts --format is refused naming both; a new name without one gets
// the format's.
TEST_F(CliWorkbookGuard, TheOutputsExtensionFollowsItsFormat) {
  const fs::path dir = OutFile().parent_path();
  for (const auto& [name, format] :
       {std::pair{"book.csv", "xlsx"}, {"book.xlsx", "csv"}, {"book.XLSX", "csv-utf8"}}) {
    std::vector<std::string> args = ArgsFor(dir / name);
    args.insert(args.end(), {"--format", format});
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("--format ") + format), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / name));
  }
  std::vector<std::string> args = ArgsFor(dir / "book");
  args.insert(args.end(), {"--format", "xlsx"});
  ASSERT_EQ(RunCli(args).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir / "book"));
  EXPECT_GT(XlsxRows(dir / "book.xlsx").size(), 1u);
}

}  // namespace
}  // namespace zlv::test
