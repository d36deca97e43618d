// An interrupted run and the window: a new start over it asks first, a start refused at any of
// its checks leaves the run resumable (its record, its file, the output history), and a run
// that cannot go on at start-up is explained, then dropped or kept as the user says.
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <ostream>

#include "common/cp932.h"
#include "common/program_files.h"
#include "fake_web.h"
#include "output/csv_file.h"
#include "run/run_record.h"
#include "store/store.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

// What a resume would go on with.
struct Resumable {
  std::string record;  // the record's fields, or empty when there is none
  bool historyKept = false;
  std::string file;

  bool operator==(const Resumable&) const = default;
};

void PrintTo(const Resumable& r, std::ostream* out) {
  *out << "record: " << (r.record.empty() ? "none" : r.record)
       << ", shop-1 in the history: " << r.historyKept << ", file: " << r.file.size() << " bytes";
}

class InterruptedRunTest : public WindowTest {
 protected:
  void SetUp() override {
    InstallDatabase();
    // Nothing listens there; the runs that go ahead here are given a web of the test's own.
    WriteNetwork("PortalRoot", "https://127.0.0.1:9");
    WriteNetwork("PauseScale", "0");
    WriteFile(home.path() / "not-a-certificate.pem", "not a certificate\n");
  }

  std::filesystem::path Interrupted() const { return home.path() / "interrupted.csv"; }
  QString InHome(const std::string& name) const {
    return QString::fromStdString((home.path() / name).string());
  }

  // An earlier run of 利島村 that stopped part-way, with one shop in the history.
  void Interrupt() {
    RunSelection selection;
    selection.areas = CitySelection{13, {Sjis("利島村")}};
    selection.genres = {0};
    WriteFile(Interrupted(), CsvHeaderLine() + "\r\n");
    Store store(Database());
    store.StartRunRecord(NewRunRecord(selection, Interrupted(), false));
    store.InsertShop("shop-1");
  }

  Resumable Now() {
    Store store(Database());
    Resumable now;
    if (const std::optional<RunRecord> record = store.LoadRunRecord()) {
      now.record = record->outFile + "|" + record->selection + "|" + record->startedAt + "|" +
                   record->counts + "|" + (record->keepHistory ? "keep" : "clear");
    }
    now.historyKept = store.ShopKnown("shop-1");
    now.file = ReadFile(Interrupted());
    return now;
  }

  void SelectSmallTarget() {
    UserChoose(window->cmbArea, 13);
    UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("利島村")));
    UserToggle(window->clstCtgr, 0);
  }

  void ExpectIdleWithoutWorker() {
    EXPECT_FALSE(window->WorkerAlive());
    EXPECT_TRUE(window->btnAction->isEnabled());
    EXPECT_FALSE(window->btnCancel->isEnabled());
  }
};

// Every check comes before anything changes: a folder, a pipe, the program's own database
// under another name, a missing folder, a certificate file that holds no certificate.
TEST_F(InterruptedRunTest, StartRefusedAtAnyCheckLeavesTheInterruptedRunResumable) {
  Open();
  Interrupt();
  SelectSmallTarget();
  std::filesystem::create_directories(home.path() / "folder.csv");
  ASSERT_EQ(mkfifo((home.path() / "pipe.csv").c_str(), 0600), 0);
  std::filesystem::create_symlink(Database(), home.path() / "db-link.csv");
  const Resumable before = Now();
  ASSERT_FALSE(before.record.empty());

  const struct {
    std::string chosen;
    std::string caFile;
    QString title;
  } cases[] = {
      {"folder.csv", "", "Error"},
      {"pipe.csv", "", "Error"},
      {"db-link.csv", "", "Error"},
      {"no-such-folder/list.csv", "", "Error"},
      {"new.csv", "not-a-certificate.pem", "設定エラー"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    WriteNetwork("CaFile", c.caFile.empty() ? "" : (home.path() / c.caFile).string());
    prompts->ClearLog();
    prompts->AnswerChoice(1);       // 新しく取得
    prompts->AnswerQuestion(true);  // go ahead over the interrupted run
    prompts->AnswerSave(InHome(c.chosen));
    window->btnAction->click();
    EXPECT_EQ(prompts->Kinds(), "choice question save info");
    ASSERT_FALSE(prompts->Log().empty());
    EXPECT_EQ(prompts->Log().back().title, c.title);
    EXPECT_FALSE(prompts->Log().back().text.isEmpty());
    ExpectIdleWithoutWorker();
    EXPECT_EQ(Now(), before);
  }
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "folder.csv"));
  EXPECT_TRUE(std::filesystem::is_fifo(home.path() / "pipe.csv"));
  EXPECT_EQ(std::filesystem::read_symlink(home.path() / "db-link.csv"), Database());
  EXPECT_FALSE(std::filesystem::exists(home.path() / "new.csv"));
}

// 取得開始 asks about the interrupted run before anything else: キャンセル changes nothing, 新しく
// 取得 asks once more and then starts as usual in its place, 続きから再開 (the default) goes on
// with the interrupted run, its selection and file, without a restart of the program.
TEST_F(InterruptedRunTest, StartAsksAboutTheInterruptedRunFirst) {
  Open();
  Interrupt();
  const Resumable before = Now();

  prompts->AnswerChoice(2);  // キャンセル
  window->btnAction->click();
  ASSERT_EQ(prompts->Kinds(), "choice");
  const Prompt& choice = prompts->Log()[0];
  EXPECT_EQ(choice.title, QStringLiteral("再開確認"));
  EXPECT_TRUE(
      choice.text.contains(QStringLiteral("進み具合: 郵便番号とジャンルの組 0 / 1 件（0%）")))
      << choice.text.toStdString();
  EXPECT_EQ(Now(), before);
  ExpectIdleWithoutWorker();

  prompts->ClearLog();
  prompts->AnswerChoice(1);  // 新しく取得
  prompts->AnswerQuestion(false);
  window->btnAction->click();
  ASSERT_EQ(prompts->Kinds(), "choice question");
  const Prompt& question = prompts->Log()[1];
  EXPECT_EQ(question.title, QStringLiteral("確認"));
  EXPECT_EQ(question.text, QStringLiteral("新しく取得を始めると、中断した取得は再開できなくなりま"
                                          "す。\nよろしいですか？"));
  EXPECT_TRUE(question.noIsDefault);
  EXPECT_EQ(Now(), before);
  EXPECT_FALSE(std::filesystem::exists(home.path() / "new.csv"));
  ExpectIdleWithoutWorker();

  // Yes: the selection is checked, then the new run takes the interrupted one's place, with the
  // history emptied as the unticked box says. Its portal fails, so that its own record stays.
  window->makeFetcher = [] { return std::make_unique<FailingFetcher>("接続できませんでした"); };
  prompts->ClearLog();
  prompts->AnswerChoice(1);
  prompts->AnswerQuestion(true);
  window->btnAction->click();
  EXPECT_EQ(prompts->Kinds(), "choice question info");  // no area ticked yet
  SelectSmallTarget();
  prompts->ClearLog();
  prompts->AnswerChoice(1);
  prompts->AnswerQuestion(true);
  prompts->AnswerSave(InHome("new"));
  window->btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive() && window->btnAction->isEnabled(); }));
  EXPECT_EQ(prompts->Kinds(), "choice question save beep alert warning");
  std::optional<RunRecord> record = Store(Database()).LoadRunRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->outFile, (home.path() / "new.csv").string());
  EXPECT_FALSE(Store(Database()).ShopKnown("shop-1"));
  EXPECT_EQ(ReadFile(home.path() / "new.csv"), CsvHeaderLine() + "\r\n");
  EXPECT_EQ(Now().file, before.file);

  // 続きから再開: the failed run goes on, into its own file, with no save dialog.
  UserChoose(window->cmbArea, 0);
  prompts->ClearLog();
  prompts->AnswerChoice(0);
  window->btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive() && window->btnAction->isEnabled(); }));
  EXPECT_EQ(prompts->Kinds(), "choice beep alert warning");
  EXPECT_EQ(window->cmbArea->currentIndex(), 13);  // the run's own selection is shown
  record = Store(Database()).LoadRunRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->outFile, (home.path() / "new.csv").string());
}

// The run's file has gone: why it cannot go on, then the choice. Kept, it is offered again at
// the next start, and the history it would go on with stays although no settings file says to
// keep it; dropped, the start-up goes on as usual.
TEST_F(InterruptedRunTest, RunWhoseFileHasGoneIsExplainedThenKeptOrDropped) {
  Interrupt();
  std::filesystem::remove(Interrupted());
  const Resumable before = Now();

  Open([](ScriptedPrompts& p) {
    p.AnswerChoice(0);        // go on with it
    p.AnswerQuestion(false);  // keep it
  });
  ASSERT_EQ(prompts->Kinds(), "choice info question");
  EXPECT_EQ(prompts->Log()[0].title, QStringLiteral("再開確認"));
  EXPECT_EQ(prompts->Log()[1].title, QStringLiteral("再開できません"));
  EXPECT_TRUE(prompts->Log()[1].text.contains(QString::fromStdString(Interrupted().string())))
      << prompts->Log()[1].text.toStdString();
  EXPECT_EQ(prompts->Log()[2].title, QStringLiteral("確認"));
  EXPECT_EQ(prompts->Log()[2].text, QStringLiteral("中断した取得を破棄しますか？"));
  EXPECT_TRUE(prompts->Log()[2].noIsDefault);
  EXPECT_EQ(Now(), before);
  ExpectIdleWithoutWorker();

  Reopen([](ScriptedPrompts& p) {
    p.AnswerChoice(0);
    p.AnswerQuestion(true);  // drop it
  });
  EXPECT_EQ(prompts->Kinds(), "choice info question");
  EXPECT_EQ(Now(), (Resumable{}));
  ExpectIdleWithoutWorker();
}

// 破棄 of a workbook run whose workbook's folder has gone (a stick pulled out): the drop goes on,
// the journal kept under a name of its own, and the message names it.
TEST_F(InterruptedRunTest, DroppingAWorkbookRunWhoseFolderHasGoneKeepsItsJournal) {
  RunSelection selection;
  selection.areas = CitySelection{13, {Sjis("利島村")}};
  selection.genres = {0};
  RunRecord record = NewRunRecord(selection, home.path() / "stick" / "book.xlsx", false);
  record.format = "xlsx";
  record.journal = zlv::ProgramFolder(home.path()).Journal().string();
  WriteFile(record.journal, CsvHeaderLine() + "\r\n");
  Store(Database()).StartRunRecord(record);

  Open([](ScriptedPrompts& p) {
    p.AnswerChoice(1);       // drop it
    p.AnswerQuestion(true);  // sure
  });
  ASSERT_EQ(prompts->Kinds(), "choice question info");
  const std::string said = prompts->Log()[2].text.toStdString();
  EXPECT_NE(said.find("表計算ソフトで開けます"), std::string::npos) << said;
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(home.path() / "db")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zlv_journal-", 0) == 0) {
      kept = true;
      EXPECT_NE(said.find(entry.path().string()), std::string::npos) << said;
      EXPECT_EQ(ReadFile(entry.path()), CsvHeaderLine() + "\r\n");
    }
  }
  EXPECT_TRUE(kept);
  EXPECT_FALSE(Store(Database()).LoadRunRecord());
  ExpectIdleWithoutWorker();
}

// Settings that do not allow a run keep the record, and its selection is shown to start again
// once they are put right.
TEST_F(InterruptedRunTest, ResumeRefusedBySettingsKeepsTheRunAndShowsItsSelection) {
  Interrupt();
  WriteNetwork("CaFile", (home.path() / "not-a-certificate.pem").string());
  const Resumable before = Now();
  Open([](ScriptedPrompts& p) { p.AnswerChoice(0); });
  ASSERT_EQ(prompts->Kinds(), "choice info");
  EXPECT_EQ(prompts->Log()[1].title, QStringLiteral("設定エラー"));
  EXPECT_EQ(window->cmbArea->currentIndex(), 13);
  const int town = FindItem(window->clstArea, QStringLiteral("利島村"));
  ASSERT_GE(town, 0);
  EXPECT_EQ(window->clstArea->item(town)->checkState(), Qt::Checked);
  EXPECT_EQ(window->clstCtgr->item(0)->checkState(), Qt::Checked);
  EXPECT_FALSE(window->chkSave->isChecked());
  EXPECT_EQ(window->outFileName, QString::fromStdString(Interrupted().string()));
  EXPECT_EQ(Now(), before);
  ExpectIdleWithoutWorker();
}

}  // namespace
}  // namespace zlv::test
