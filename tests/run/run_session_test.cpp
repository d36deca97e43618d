// The run protocol on a real database file and real files: every check before any change, the
// new file put in place last, and a resume that appends only to the run's own file and writes
// each shop once.
#include "run/run_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/cp932.h"
#include "file_size_limit.h"
#include "output/csv_file.h"
#include "run/run_record.h"
#include "run_db_fixture.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

const std::string kOldBytes = "the user's earlier file\n";

CsvFields Record(const std::string& shopId) {
  CsvFields fields;
  fields[CsvColumn::kShopId] = shopId;
  fields[CsvColumn::kShopName] = "shop " + shopId;
  return fields;
}

class RunSessionTest : public test::RunDbFixture {
 protected:
  RunSessionTest() {
    network_.portalRoot = "https://portal.test";
    Exec("INSERT INTO T00_DATA (ShopID) VALUES ('earlier')");
  }

  NewRun Run(const fs::path& out) {
    NewRun run;
    run.selection.areas = PrefectureSelection{{13}};
    run.selection.genres = {3};
    run.outFile = out;
    return run;
  }

  // What a refused start must leave alone: the rows of the history and of the run's record.
  std::string DatabaseState() {
    Store store(DatabaseFile());
    const std::optional<RunRecord> record = store.LoadRunRecord();
    return std::to_string(store.ShopKnown("earlier")) + "|" +
           (record ? record->outFile + "|" + record->selection : std::string("none"));
  }

  // A started run that wrote the given shops, finished its first pair after the first of them,
  // and was killed after the last one's record, before its history row.
  fs::path InterruptedRun(const std::vector<std::string>& shops) {
    const fs::path out = dir_ / "out.csv";
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    EXPECT_TRUE(session.Start(Run(out), network_).Ok());
    RunOutput& output = *session.Config().output;
    const cp932::CarryTable carry;
    for (std::size_t i = 0; i < shops.size(); ++i) {
      EXPECT_EQ(output.Append(Record(shops[i]), Record(shops[i]), carry), "");
      if (i + 1 < shops.size()) store.RecordShopWritten(shops[i], "");
      if (i == 0)
        store.RecordPairFinished({"1000001", 13, 1, 3}, {}, CountsToJson({}), output.Mark());
    }
    return out;
  }

  NetworkSettings network_;
  test::TempDir dir_;
};

// Each check refuses before anything changes: the old file, the history and an interrupted
// run's record stay as they were, and nothing the path names is removed.
TEST_F(RunSessionTest, ARefusedStartChangesNothing) {
  const fs::path old = dir_ / "old.csv";
  WriteFile(old, kOldBytes);
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "pipe", dir_ / "to-pipe");
  fs::create_hard_link(DatabaseFile(), dir_ / "db-link");
  fs::create_symlink(DatabaseFile(), dir_ / "db-symlink");
  fs::create_directory(dir_ / "folder");
  {
    Store store(DatabaseFile());
    store.StartRunRecord(NewRunRecord(Run(old).selection, dir_ / "interrupted.csv", true));
  }
  const std::string before = DatabaseState();

  struct Case {
    const char* what;
    fs::path out;
    std::optional<fs::path> report;
    std::string caFile;
    std::string portal;
    SessionRefusal refusal;
  } cases[] = {
      {"no portal", old, {}, "", "", SessionRefusal::kSettings},
      {"unreadable CaFile",
       old,
       {},
       (dir_ / "missing.pem").string(),
       "https://portal.test",
       SessionRefusal::kSettings},
      {"a folder", dir_ / "folder", {}, "", "https://portal.test", SessionRefusal::kOutputPath},
      {"a FIFO", dir_ / "pipe", {}, "", "https://portal.test", SessionRefusal::kOutputPath},
      {"a link to a FIFO",
       dir_ / "to-pipe",
       {},
       "",
       "https://portal.test",
       SessionRefusal::kOutputPath},
      {"/dev/null", "/dev/null", {}, "", "https://portal.test", SessionRefusal::kOutputPath},
      {"the database by a hard link",
       dir_ / "db-link",
       {},
       "",
       "https://portal.test",
       SessionRefusal::kOutputPath},
      {"the database by a symlink",
       dir_ / "db-symlink",
       {},
       "",
       "https://portal.test",
       SessionRefusal::kOutputPath},
      {"a missing folder",
       dir_ / "nowhere" / "a.csv",
       {},
       "",
       "https://portal.test",
       SessionRefusal::kOutputPath},
      {"report = output", old, old, "", "https://portal.test", SessionRefusal::kReportPath},
      {"report = database", old, DatabaseFile(), "", "https://portal.test",
       SessionRefusal::kReportPath},
      {"report = settings", old, ProgramFolder() / "db" / "zlv.ini", "", "https://portal.test",
       SessionRefusal::kReportPath},
      {"report in a missing folder", old, dir_ / "nowhere" / "r.json", "", "https://portal.test",
       SessionRefusal::kReportPath},
      {"report to /dev/full", old, fs::path("/dev/full"), "", "https://portal.test",
       SessionRefusal::kReportPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkSettings network = network_;
    network.portalRoot = c.portal;
    network.caFile = c.caFile;
    NewRun run = Run(c.out);
    run.reportFile = c.report;
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    const SessionResult result = session.Start(run, network);
    EXPECT_EQ(result.refusal, c.refusal) << result.message;
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(ReadFile(old), kOldBytes);
    EXPECT_EQ(DatabaseState(), before);
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "to-pipe"));
  EXPECT_TRUE(fs::exists("/dev/null"));
  EXPECT_EQ(fs::directory_iterator(dir_ / "folder"), fs::directory_iterator());
  // No temporary file is left beside a refused target.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A database that refuses the start's transaction leaves the old file in place.
TEST_F(RunSessionTest, ADatabaseThatRefusesTheStartLeavesTheOldFile) {
  const fs::path old = dir_ / "old.csv";
  WriteFile(old, kOldBytes);
  Exec("CREATE TRIGGER refuse BEFORE DELETE ON T00_DATA BEGIN SELECT RAISE(ABORT, 'no'); END");
  Store store(DatabaseFile());
  RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
  EXPECT_EQ(session.Start(Run(old), network_).refusal, SessionRefusal::kDatabase);
  EXPECT_EQ(ReadFile(old), kOldBytes);
  EXPECT_TRUE(store.ShopKnown("earlier"));
  EXPECT_FALSE(store.LoadRunRecord().has_value());
}

// A start whose transaction fails at its COMMIT, after the new file was put in place: the
// record's selection is large enough that the database file must grow when the transaction is
// written out, and no file of the process may grow by more than a few pages (a disk that fills
// up at that moment). The old file comes back, and no temporary and no run are left.
TEST_F(RunSessionTest, AStartWhoseCommitFailsPutsTheOldFileBack) {
  const fs::path old = dir_ / "old.csv";
  WriteFile(old, kOldBytes);
  NewRun run = Run(old);
  run.selection.areas = CitySelection{13, {std::string(256 * 1024, 'x')}};
  run.keepHistory = true;
  SessionResult result;
  {
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    const test::FileSizeLimit full(fs::file_size(DatabaseFile()) + 64 * 1024);
    result = session.Start(run, network_);
  }
  EXPECT_EQ(result.refusal, SessionRefusal::kDatabase) << result.message;
  EXPECT_EQ(ReadFile(old), kOldBytes);
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  Store store(DatabaseFile());
  EXPECT_FALSE(store.LoadRunRecord().has_value());
  EXPECT_TRUE(store.ShopKnown("earlier"));
}

// A start that goes ahead: the file holds its header (a link to a file is followed and the
// link kept), the history is emptied unless kept, the record marks the file.
TEST_F(RunSessionTest, AStartPutsTheNewFileInPlaceWithItsRecord) {
  WriteFile(dir_ / "target.csv", kOldBytes);
  fs::create_symlink(dir_ / "target.csv", dir_ / "link.csv");
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Exec(
        "INSERT INTO T00_DATA (ShopID) SELECT 'earlier' WHERE NOT EXISTS "
        "(SELECT 1 FROM T00_DATA WHERE ShopID = 'earlier')");
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    NewRun run = Run(dir_ / "link.csv");
    run.keepHistory = keep;
    ASSERT_TRUE(session.Start(run, network_).Ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(ReadFile(dir_ / "target.csv"), CsvHeaderLine() + "\r\n");
    EXPECT_EQ(store.ShopKnown("earlier"), keep);
    const std::optional<RunRecord> record = store.LoadRunRecord();
    ASSERT_TRUE(record && record->fileMark);
    EXPECT_EQ(record->fileMark->length, static_cast<long long>(CsvHeaderLine().size() + 2));
  }
}

// A file that left its name while the run wrote to it (deleted, moved away, replaced by a program
// that saved it anew), or that another program cut, saved over in place or added to, takes no
// further record, and the end claims none for it; a file reached through a link, or left alone,
// takes them.
TEST_F(RunSessionTest, ARunWritesNoRecordOnceItsFileLeftItsName) {
  WriteFile(dir_ / "target.csv", kOldBytes);
  fs::create_symlink(dir_ / "target.csv", dir_ / "link.csv");
  const fs::path moved = dir_ / "moved.csv";
  const std::string gone =
      " が、取得中に削除されたか、移動されたか、別のファイルに置き換えられました";
  const std::string rewritten = " が、取得中にほかのプログラムで書き換えられました";
  struct Case {
    const char* what;
    const char* out;
    std::function<void(const fs::path&)> change;
    std::string said;  // after the file's name; empty: the records go on
  } cases[] = {
      {"left alone", "out.csv", [](const fs::path&) {}, ""},
      {"through a link", "link.csv", [](const fs::path&) {}, ""},
      {"deleted", "out.csv", [](const fs::path& f) { fs::remove(f); }, gone},
      {"moved away", "out.csv", [&](const fs::path& f) { fs::rename(f, moved); }, gone},
      {"saved anew by another program", "out.csv",
       [](const fs::path& f) {
         WriteFile(f.string() + ".new", ReadFile(f));
         fs::rename(f.string() + ".new", f);
       },
       gone},
      {"emptied in place", "out.csv", [](const fs::path& f) { fs::resize_file(f, 0); }, rewritten},
      {"saved over in place, shorter", "out.csv",
       [](const fs::path& f) { WriteFile(f, cp932::ReplaceAll(ReadFile(f), "\r\n", "\n")); },
       rewritten},
      {"added to", "out.csv", [](const fs::path& f) { WriteFile(f, ReadFile(f) + "x\r\n"); },
       rewritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    const fs::path out = dir_ / c.out;
    ASSERT_TRUE(session.Start(Run(out), network_).Ok());
    RunOutput& output = *session.Config().output;
    const cp932::CarryTable carry;
    ASSERT_EQ(output.Append(Record("1"), Record("1"), carry), "");
    c.change(out);
    const std::string appended = output.Append(Record("2"), Record("2"), carry);
    const OutputEnd end = output.Finish(OutputLedger::Of(store), false);
    store.ClearRunRecord();
    EXPECT_EQ(end.fileUnwritten, !c.said.empty());
    if (c.said.empty()) {
      EXPECT_EQ(appended, "");
      EXPECT_EQ(end.error, "");
      EXPECT_EQ(output.RecordCount(), 2);
      continue;
    }
    const std::string said = "出力ファイル " + out.string() + c.said;
    EXPECT_EQ(appended, said);
    EXPECT_EQ(end.error, said + "。");
    EXPECT_EQ(output.RecordCount(), 1);
  }
  EXPECT_EQ(ReadFile(moved), CsvHeaderLine() + "\r\n" + CsvRecordLine(Record("1")) + "\r\n");
}

// A workbook run whose journal went during the run writes no workbook from whatever is there now,
// claims no record, and its drop gives the run's shops back to the next run.
TEST_F(RunSessionTest, AWorkbookRunWhoseJournalWentWritesNoWorkbookAndItsDropForgetsItsShops) {
  const fs::path journal = zlv::ProgramFolder(ProgramFolder()).Journal();
  Store store(DatabaseFile());
  RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
  NewRun run = Run(dir_ / "list.xlsx");
  run.format = OutputFormat::kXlsx;
  run.keepHistory = true;
  ASSERT_TRUE(session.Start(run, network_).Ok());
  const std::string placed = ReadFile(dir_ / "list.xlsx");
  RunOutput& output = *session.Config().output;
  const cp932::CarryTable carry;
  ASSERT_EQ(output.Append(Record("1"), Record("1"), carry), "");
  store.RecordShopWritten("1", "");
  fs::remove(journal);
  const std::string said =
      "記録ファイル " + journal.string() +
      " が、取得中に削除されたか、移動されたか、別のファイルに置き換えられました";
  EXPECT_EQ(output.Append(Record("2"), Record("2"), carry), said);
  const OutputEnd end = output.Finish(OutputLedger::Of(store), false);
  EXPECT_EQ(end.error, said + "。\nブックは書き出していません。");
  EXPECT_TRUE(end.fileUnwritten);
  EXPECT_EQ(ReadFile(dir_ / "list.xlsx"), placed);

  RunSession next(zlv::ProgramFolder(ProgramFolder()), store);
  ASSERT_TRUE(next.Drop().Ok());
  EXPECT_FALSE(store.ShopKnown("1"));
  EXPECT_TRUE(store.ShopKnown("earlier"));
}

// The records written after the last finished pair whose history rows a kill kept back go into
// the history before the run goes on, so none of those shops is written again; the rows count
// is the file's.
TEST_F(RunSessionTest, AResumeRecordsTheShopsBeyondTheMarkAndCountsTheFile) {
  InterruptedRun({"11", "12", "-13"});
  Store store(DatabaseFile());
  EXPECT_FALSE(store.ShopKnown("-13"));
  RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
  const SessionResult result = session.Resume(network_);
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_TRUE(store.ShopKnown("12"));
  EXPECT_TRUE(store.ShopKnown("-13"));  // written as '-13, known by its own ID
  EXPECT_EQ(session.Config().resume->counts.rowsWritten, 3);
  EXPECT_TRUE(session.Config().resume->counts.requestsNotCounted);
}

// A workbook run's journal is UTF-8 now, told by its byte-order mark; one an earlier version
// began is Shift_JIS, and a resume goes on in Shift_JIS, its "?" and all, so that the journal
// stays of one encoding and its workbook reads it whole.
TEST_F(RunSessionTest, AJournalOfAnEarlierVersionResumesInShiftJis) {
  const fs::path journal = zlv::ProgramFolder(ProgramFolder()).Journal();
  const fs::path book = dir_ / "book.xlsx";
  Store store(DatabaseFile());
  {
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    NewRun run = Run(book);
    run.format = OutputFormat::kXlsx;
    ASSERT_TRUE(session.Start(run, network_).Ok());
    EXPECT_EQ(ReadFile(journal), CsvHeaderBytes(CsvEncoding::kUtf8WithBom));
  }
  cp932::CarryTable carry;
  CsvFields carried = Record("1");
  carried[CsvColumn::kShopName] = cp932::FromUtf8("Café", carry);
  CsvFields fields = carried;
  fields[CsvColumn::kShopName] = cp932::WithoutCarried(carried[CsvColumn::kShopName]);
  {
    CsvFile earlier(CsvEncoding::kCp932);  // the same file, rewritten as it was written before
    ASSERT_TRUE(earlier.Open(journal));
    ASSERT_TRUE(earlier.WriteCsvHeader() && earlier.WriteCsvRecord(fields));
    store.RecordShopWritten("1", "");
    store.RecordPairFinished({"1000001", 13, 1, 3}, {}, CountsToJson({}), earlier.Mark());
  }
  const std::string first = CsvRecordLine(fields);
  RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
  const SessionResult result = session.Resume(network_);
  ASSERT_TRUE(result.Ok()) << result.message;
  carried[CsvColumn::kShopId] = fields[CsvColumn::kShopId] = "2";
  ASSERT_EQ(session.Config().output->Append(fields, carried, carry), "");
  EXPECT_EQ(ReadFile(journal),
            CsvHeaderLine() + "\r\n" + first + "\r\n" + CsvRecordLine(fields) + "\r\n");
  EXPECT_NE(first.find("Caf?"), std::string::npos);
}

// A file that is no longer the run's is refused, naming it, with nothing changed; a copy put
// back from a backup (another inode, the same bytes) is taken.
TEST_F(RunSessionTest, AResumeRefusesAFileThatIsNotTheRunsOwn) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool accepted;
  } cases[] = {
      {"deleted", [](const fs::path& f) { fs::remove(f); }, false},
      {"shortened", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 200); }, false},
      {"re-saved with LF",
       [](const fs::path& f) { WriteFile(f, cp932::ReplaceAll(ReadFile(f), "\r\n", "\n")); },
       false},
      {"re-saved with a BOM", [](const fs::path& f) { WriteFile(f, "\xEF\xBB\xBF" + ReadFile(f)); },
       false},
      {"its marked record edited",
       [](const fs::path& f) {
         std::string bytes = ReadFile(f);
         bytes[bytes.find("shop 11") + 5] = '9';
         WriteFile(f, bytes);
       },
       false},
      {"a record written after the mark deleted",
       [](const fs::path& f) {
         std::string bytes = ReadFile(f);
         const std::size_t at = bytes.find("\"12\"");
         bytes.erase(at, bytes.find('\n', at) + 1 - at);
         WriteFile(f, bytes);
       },
       false},
      {"restored from a copy",
       [](const fs::path& f) {
         const std::string bytes = ReadFile(f);
         fs::remove(f);
         WriteFile(f, bytes);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = InterruptedRun({"11", "12", "13"});
    c.change(out);
    const std::string bytes = ReadFile(out);
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    const SessionResult result = session.Resume(network_);
    EXPECT_EQ(result.Ok(), c.accepted) << result.message;
    if (c.accepted) continue;
    EXPECT_EQ(result.refusal, SessionRefusal::kResumeFile);
    EXPECT_NE(result.message.find(out.string()), std::string::npos) << result.message;
    EXPECT_EQ(ReadFile(out), bytes);
    EXPECT_FALSE(store.ShopKnown("13"));
    EXPECT_TRUE(store.LoadRunRecord().has_value());
  }
}

// A record edited or left behind by a changed database is refused and can be dropped.
TEST_F(RunSessionTest, AnInvalidRecordIsRefusedAndCanBeDropped) {
  const std::string cases[] = {
      "UPDATE T90_RUN SET Selection = '{\"prefectures\":[999],\"allGenres\":false,\"genres\":[3]}'",
      "UPDATE T90_RUN SET Selection = "
      "'{\"prefectures\":[13],\"allGenres\":false,\"genres\":[999]}'",
      "UPDATE T90_RUN SET Selection = "
      "'{\"cityPrefecture\":13,\"cities\":[\"消えた区\"],\"allGenres\":false,\"genres\":[3]}'",
      "UPDATE T90_RUN SET LatestCounts = replace(Counts, '\"pairs\":0', '\"pairs\":2147483000')",
      "UPDATE T90_RUN SET PostNum = '9999999'",
  };
  for (const std::string& edit : cases) {
    SCOPED_TRACE(edit);
    InterruptedRun({"11"});
    Exec(edit);
    Store store(DatabaseFile());
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    const SessionResult result = session.Resume(network_);
    EXPECT_EQ(result.refusal, SessionRefusal::kInvalidRecord) << result.message;
    ASSERT_TRUE(session.Pending().has_value());
    EXPECT_TRUE(session.Drop().Ok());
    EXPECT_FALSE(session.Pending().has_value());
  }
}

// A start killed after its commit, before its workbook's rename: the name still holds the
// workbook the user chose to replace and the new one waits under its noted temporary. A drop
// then puts the run's workbook in place and removes that temporary; the same name holding that
// file without such a temporary is another file, and refused.
TEST_F(RunSessionTest, AStartKilledBeforeItsWorkbooksRenameIsCompletedByTheDrop) {
  for (const bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "noted" : "not noted");
    const fs::path book = dir_ / "list.xlsx";
    const fs::path waiting = dir_ / ".list.xlsx.424242.tmp";
    Store store(DatabaseFile());
    {
      RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
      NewRun run = Run(book);
      run.format = OutputFormat::kXlsx;
      ASSERT_TRUE(session.Start(run, network_).Ok());
    }
    fs::rename(book, waiting);
    struct stat made {};
    ASSERT_EQ(::stat(waiting.c_str(), &made), 0);
    if (noted) {
      store.NoteTemporary(waiting.string());
      store.TemporaryMade(waiting.string(), FileStamp{static_cast<long long>(made.st_dev),
                                                      static_cast<long long>(made.st_ino), 0, 0});
    }
    WriteFile(book, kOldBytes);

    RunSession session(zlv::ProgramFolder(ProgramFolder()), store);
    const SessionResult dropped = session.Drop();
    if (noted) {
      ASSERT_TRUE(dropped.Ok()) << dropped.message;
      EXPECT_NE(ReadFile(book), kOldBytes);
      EXPECT_FALSE(fs::exists(waiting));
      EXPECT_TRUE(store.Temporaries().empty());
    } else {
      EXPECT_EQ(dropped.refusal, SessionRefusal::kResumeFile);
      EXPECT_EQ(ReadFile(book), kOldBytes);
      fs::remove(book);
      ASSERT_TRUE(session.Drop().Ok());
      fs::remove(waiting);
    }
    fs::remove(book);
  }
}

}  // namespace
}  // namespace zlv
