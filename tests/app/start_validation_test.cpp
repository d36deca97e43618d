// What the start button checks before a run, and the output file name rules. The runs here go
// to a loopback port where nothing listens: every request fails at once, so each run ends
// quickly with a CSV file that holds only its header.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "fake_web.h"
#include "output/csv_file.h"
#include "store/store.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

// A loopback port nobody listens on (bound once by us, then released).
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// How a run against that port ends: not "nothing found", but the error and its cause.
const std::string kPortalUnreachable =
    "取得を中止しました|店舗情報の取得中にエラーが発生したため、処理を中止しました。\n"
    "サーバーからページを 1 件も読み込めませんでした（要求 1 件がすべて失敗）。"
    "最後の原因: 接続先に接続できませんでした\n";

class StartTest : public WindowTest {
 protected:
  void SetUp() override {
    InstallDatabase();
    WriteNetwork("PortalRoot", "https://127.0.0.1:" + std::to_string(ClosedPort()));
    WriteNetwork("PauseScale", "0");
    Open();
  }

  // One small city (a single postal code) and one genre.
  void SelectSmallTarget() {
    UserChoose(window->cmbArea, 13);
    const int city = FindItem(window->clstArea, QStringLiteral("利島村"));
    ASSERT_GE(city, 0);
    UserToggle(window->clstArea, city);
    UserToggle(window->clstCtgr, 0);
  }

  // Starts a run with the dialog answered by chosen and waits for its end message.
  void RunTo(const QString& chosen) {
    prompts->AnswerSave(chosen);
    window->btnAction->click();
    ASSERT_TRUE(
        SpinUntil([&] { return !window->WorkerAlive() && window->btnAction->isEnabled(); }));
  }

  QString InHome(const std::string& name) const {
    return QString::fromStdString((home.path() / name).string());
  }

  // The runs here fail and so stay resumable; without this the next start would ask first.
  void ForgetInterruptedRun() { Store(Database()).ClearRunRecord(); }
};

TEST_F(StartTest, AreaIsCheckedBeforeGenreAndNothingStartsWithoutBoth) {
  auto& w = *window;
  w.btnAction->click();
  UserToggle(w.clstCtgr, 0);
  UserToggle(w.clstCtgr, 0);  // genres off again; chkCtgr alone does not count either
  UserToggle(w.clstArea, 0);
  w.btnAction->click();
  EXPECT_EQ(prompts->Messages(),
            (std::vector<std::string>{"Error|取得する配達地域を１つ以上選択してください。",
                                      "Error|取得するジャンルを１つ以上選択してください。"}));
  EXPECT_EQ(prompts->Kinds(), "info info");  // no save dialog
  EXPECT_FALSE(w.WorkerAlive());
  EXPECT_TRUE(w.btnAction->isEnabled());
}

TEST_F(StartTest, DialogProposesANameAndCancellingStartsNothing) {
  auto& w = *window;
  UserToggle(w.clstArea, 0);
  UserToggle(w.clstCtgr, 0);
  WriteIniValue(Settings(), "Output", "FormatChosen", "0");  // a user who has not chosen a type
  prompts->AnswerSave({});
  w.btnAction->click();
  UserChoose(w.cmbArea, 13);
  UserToggle(w.clstArea, 0);
  prompts->AnswerSave({});
  w.btnAction->click();
  ASSERT_EQ(prompts->Log().size(), 2u);
  for (const Prompt& save : prompts->Log()) {
    EXPECT_EQ(save.kind, "save");
    EXPECT_EQ(save.title, QStringLiteral("取得情報の保存先を指定してください"));
    EXPECT_EQ(save.filter, QStringLiteral("CSV（Shift_JIS・Windows 版 Excel 向け） (*.csv);;"
                                          "CSV（UTF-8 BOM 付き） (*.csv);;Excel ブック (*.xlsx)"));
    EXPECT_EQ(save.fileType, 2);  // the workbook until another type is chosen
  }
  EXPECT_EQ(prompts->Log()[0].text, QStringLiteral("Zelvinoリスト_北海道.xlsx"));
  EXPECT_EQ(prompts->Log()[1].text, QStringLiteral("Zelvinoリスト_千代田区.xlsx"));
  EXPECT_FALSE(w.WorkerAlive());
  EXPECT_TRUE(w.btnAction->isEnabled());
  EXPECT_FALSE(w.btnCancel->isEnabled());
}

// A start without the portal opens 接続先の設定 with one sentence that says what to do, and no
// error box; closed unsaved, nothing starts; once it has put the setting right, the start goes
// on. Until then the idle window shows the guide line in the status line's place.
TEST_F(StartTest, MissingPortalSettingOpensTheDialogWithOneSentence) {
  WriteNetwork("PortalRoot", "");
  SelectSmallTarget();
  window->btnAction->click();
  ASSERT_EQ(prompts->Kinds(), "connection");
  EXPECT_EQ(prompts->Log()[0].text,
            QStringLiteral("取得を始める前に、配達ポータルのアドレスを設定してください。"));
  EXPECT_FALSE(window->WorkerAlive());
  EXPECT_TRUE(window->lblGuide->isVisible());
  EXPECT_FALSE(window->lblStatus->isVisible());

  prompts->ClearLog();
  prompts->whileConnectionOpen = [](const std::filesystem::path& folder) {
    return WriteIniValue(SettingsPath(folder), "Network", "PortalRoot", "https://portal.example");
  };

  prompts->AnswerSave(QString());  // the user then cancels the save dialog
  window->btnAction->click();
  EXPECT_EQ(prompts->Kinds(), "connection save");
  EXPECT_FALSE(window->WorkerAlive());
  EXPECT_FALSE(window->lblGuide->isVisible());
  EXPECT_TRUE(window->lblStatus->isVisible());
}

// The proposed name says what was ticked: up to three areas, then how many more; every area of
// the list ticked gives the list's own name. The dialog opens in the folder saved to last.
TEST_F(StartTest, TheProposedNameFollowsTheTickedAreasAndTheFolderIsRemembered) {
  auto& w = *window;
  UserToggle(w.clstCtgr, 0);
  // The save dialog's proposal; a run that failed here stays resumable, and is replaced.
  const auto proposed = [&] {
    prompts->ClearLog();
    if (Store(Database()).LoadRunRecord()) {
      prompts->AnswerChoice(1);
      prompts->AnswerQuestion(true);
    }
    prompts->AnswerSave({});
    w.btnAction->click();
    for (const Prompt& shown : prompts->Log()) {
      if (shown.kind == "save") return shown;
    }
    return Prompt("none");
  };
  UserToggle(w.clstArea, FindItem(w.clstArea, QStringLiteral("東京都")));
  EXPECT_EQ(proposed().text, QStringLiteral("Zelvinoリスト_東京都.csv"));
  for (int i = 0; i < w.clstArea->count(); ++i) {
    if (w.clstArea->item(i)->checkState() != Qt::Checked) UserToggle(w.clstArea, i);
  }
  EXPECT_EQ(proposed().text, QStringLiteral("Zelvinoリスト.csv"));

  UserChoose(w.cmbArea, 13);
  const struct {
    int ticked;  // the first wards of the list
    const char* name;
  } cases[] = {
      {1, "Zelvinoリスト_千代田区.csv"},
      {3, "Zelvinoリスト_千代田区・中央区・港区.csv"},
      {5, "Zelvinoリスト_千代田区・中央区・港区ほか 2 件.csv"},
      {-1, "Zelvinoリスト_東京都.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int ticked = c.ticked < 0 ? w.clstArea->count() : c.ticked;
    for (int i = 0; i < w.clstArea->count(); ++i) {
      if ((w.clstArea->item(i)->checkState() == Qt::Checked) != (i < ticked))
        UserToggle(w.clstArea, i);
    }
    EXPECT_EQ(proposed().text, QString::fromUtf8(c.name));
  }

  EXPECT_EQ(proposed().folder, QDir::homePath());
  const std::filesystem::path folder = home.path() / "保存先";
  std::filesystem::create_directories(folder);
  prompts->ClearLog();
  prompts->AnswerSave(QString::fromStdString((folder / "list.csv").string()));
  w.btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return !w.WorkerAlive(); }));
  EXPECT_EQ(proposed().folder, QString::fromStdString(folder.string()));
  std::filesystem::remove_all(folder);  // gone: the home folder again
  EXPECT_EQ(proposed().folder, QDir::homePath());
}

TEST_F(StartTest, ChosenNameGetsTheCsvExtensionUnlessItHasIt) {
  SelectSmallTarget();
  std::filesystem::create_directories(home.path() / "dir.v2");
  const struct {
    std::string chosen;
    std::string written;
  } cases[] = {
      {"list", "list.csv"},
      {"a.CSV", "a.CSV"},
      {"list.txt", "list.txt.csv"},
      {"dir.v2/list", "dir.v2/list.csv"},  // a dot in the folder name is no extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    prompts->ClearLog();
    ForgetInterruptedRun();
    RunTo(InHome(c.chosen));
    EXPECT_EQ(window->outFileName, InHome(c.written));
    EXPECT_EQ(ReadFile(home.path() / c.written), CsvHeaderLine() + "\r\n");
    EXPECT_EQ(prompts->Kinds(), "save beep alert warning");
    EXPECT_EQ(prompts->Messages().back().rfind(kPortalUnreachable, 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(home.path() / "a.CSV.csv"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "list.txt"));
}

// The dialog asked about the name typed; a file of the name with ".csv" appended is replaced
// without a further question. A link of that name stays, and the new file is put where it
// points.
TEST_F(StartTest, ExistingFileOfTheFinalNameIsReplaced) {
  SelectSmallTarget();
  WriteFile(home.path() / "list.csv", "earlier data");
  RunTo(InHome("list"));
  EXPECT_EQ(ReadFile(home.path() / "list.csv"), CsvHeaderLine() + "\r\n");

  WriteFile(home.path() / "kept.txt", "earlier data");
  std::filesystem::create_symlink(home.path() / "kept.txt", home.path() / "linked.csv");
  ForgetInterruptedRun();
  RunTo(InHome("linked"));
  EXPECT_TRUE(std::filesystem::is_symlink(home.path() / "linked.csv"));
  EXPECT_EQ(ReadFile(home.path() / "kept.txt"), CsvHeaderLine() + "\r\n");
}

// Something of the final name that no new file can replace: a folder of that name, or a file
// in a folder the user may not change.
TEST_F(StartTest, OutputThatCannotBeReplacedKeepsTheWindowIdle) {
  SelectSmallTarget();
  std::filesystem::create_directories(home.path() / "folder.csv/inside");
  std::filesystem::create_directories(home.path() / "locked");
  WriteFile(home.path() / "locked/list.csv", "in use");
  std::filesystem::permissions(home.path() / "locked", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
  const bool lockedHolds = access((home.path() / "locked").c_str(), W_OK) != 0;  // not as root
  const struct {
    const char* chosen;
    bool inUse;  // told as a file in use; else in the run protocol's words, naming the path
  } cases[] = {{"folder.csv", false}, {"locked/list", true}};
  for (const auto& c : cases) {
    if (c.inUse && !lockedHolds) continue;
    SCOPED_TRACE(c.chosen);
    prompts->ClearLog();
    prompts->AnswerSave(InHome(c.chosen));
    window->btnAction->click();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Log().back().title, QStringLiteral("Error"));
    if (c.inUse) {
      EXPECT_EQ(prompts->Log().back().text,
                QStringLiteral("選択されたファイルが他のアプリケーションで使用中の為\n"
                               "開くことができませんでした。"));
    } else {
      EXPECT_TRUE(prompts->Log().back().text.contains(InHome(c.chosen))) << prompts->Messages()[0];
    }
    EXPECT_FALSE(window->WorkerAlive());
    EXPECT_TRUE(window->btnAction->isEnabled());
    EXPECT_FALSE(window->btnCancel->isEnabled());
  }
  std::filesystem::permissions(home.path() / "locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadFile(home.path() / "locked/list.csv"), "in use");
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "folder.csv/inside"));
}

// A name that leads to one of the program's own files (here a link to the database) is
// refused after the dialog; the link and the database stay as they were.
TEST_F(StartTest, TheProgramsOwnFilesAreNeverTheOutput) {
  SelectSmallTarget();
  const std::filesystem::path database = home.path() / "db" / "zlv_data.db";
  const std::string before = ReadFile(database);
  std::filesystem::create_symlink(database, home.path() / "list.csv");
  prompts->AnswerSave(InHome("list.csv"));
  window->btnAction->click();
  ASSERT_EQ(prompts->Messages().size(), 1u);
  EXPECT_NE(prompts->Messages()[0].find("このプログラムが使うファイルのため指定できません"),
            std::string::npos)
      << prompts->Messages()[0];
  EXPECT_FALSE(window->WorkerAlive());
  EXPECT_TRUE(window->btnAction->isEnabled());
  EXPECT_EQ(ReadFile(database), before);
  EXPECT_TRUE(std::filesystem::is_symlink(home.path() / "list.csv"));
}

// The run's own failures reach the user as a message instead of the end question.
TEST_F(StartTest, RunFailuresAreReportedInsteadOfTheEndQuestion) {
  SelectSmallTarget();
  // A database that fails under a running run (the history is kept, so the first statement
  // is the worker's target query).
  UserClick(window->chkSave);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE T03_POST", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  RunTo(InHome("list2"));
  EXPECT_EQ(prompts->Kinds(), "save beep alert warning");
  EXPECT_EQ(prompts->Log().back().title, QStringLiteral("取得を中止しました"));
  EXPECT_TRUE(prompts->Log().back().text.startsWith(
      QStringLiteral("店舗情報の取得中にエラーが発生したため、処理を中止しました。")));

  // The portal of this fixture cannot be reached.
  prompts->ClearLog();
  ASSERT_EQ(sqlite3_open(Database().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other,
                   "CREATE TABLE T03_POST (ID INTEGER PRIMARY KEY AUTOINCREMENT, AreaKey "
                   "INTEGER, CityKey INTEGER, PostNum TEXT, AddressCheck INTEGER NOT NULL "
                   "DEFAULT 0); INSERT INTO T03_POST (AreaKey, CityKey, PostNum) SELECT AreaKey, "
                   "CityKey, '1000301' FROM T02_CITY WHERE CityName = '利島村'",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  prompts->AnswerChoice(1);       // the failed run above stays resumable: 新しく取得
  prompts->AnswerQuestion(true);  // replace it
  RunTo(InHome("list3"));
  EXPECT_EQ(prompts->Kinds(), "choice question save beep alert warning");
  EXPECT_EQ(prompts->Messages().back().rfind(kPortalUnreachable, 0), 0u);
  // The cause once in Japanese, the library's own words behind the details button, what to
  // check, and that the run can go on.
  const Prompt& failure = prompts->Log().back();
  EXPECT_EQ(failure.text.count(QStringLiteral("接続先に接続できませんでした")), 1);
  EXPECT_FALSE(failure.text.contains(QStringLiteral("Couldn't connect")))
      << failure.text.toStdString();
  EXPECT_TRUE(failure.details.contains(QStringLiteral("Couldn't connect")))
      << failure.details.toStdString();
  EXPECT_TRUE(failure.text.contains(QStringLiteral("接続先の設定")));
  EXPECT_TRUE(failure.text.endsWith(QStringLiteral("続きは「取得開始」から再開できます。")))
      << failure.text.toStdString();
  EXPECT_TRUE(window->lblStatus->toolTip().isEmpty()
                  ? window->lblStatus->text().startsWith(QStringLiteral("中止しました。"))
                  : window->lblStatus->toolTip().startsWith(QStringLiteral("中止しました。")));
}

// Whether a failed run can go on is the run protocol's answer, not the record's presence: a
// run whose file went away keeps its record, and the box and the status line say why it cannot
// go on instead of promising a resume.
class FileRemovingFetcher : public FailingFetcher {
 public:
  explicit FileRemovingFetcher(std::filesystem::path file)
      : FailingFetcher("接続できませんでした"), file_(std::move(file)) {}
  RequestOutcome GetHtml(const std::string& url, const std::filesystem::path& to) override {
    std::filesystem::remove(file_);
    return FailingFetcher::GetHtml(url, to);
  }
  RequestOutcome PostForm(const std::string& body, const std::filesystem::path& to,
                          const std::string& path, const std::string& referer) override {
    std::filesystem::remove(file_);
    return FailingFetcher::PostForm(body, to, path, referer);
  }

 private:
  std::filesystem::path file_;
};

TEST_F(StartTest, AFailedRunTellsWhetherItCanGoOnAsTheRunProtocolAnswers) {
  SelectSmallTarget();
  const std::filesystem::path file = home.path() / "gone.csv";
  window->makeFetcher = [file] { return std::make_unique<FileRemovingFetcher>(file); };
  // Behind the box the window says it stopped: no wait, no time left, nothing to cancel.
  QString statusBehind, barBehind;
  bool cancelBehind = true;
  prompts->whileWarningOpen = [&] {
    statusBehind = window->lblStatus->text();
    barBehind = window->prgBar->format();
    cancelBehind = window->btnCancel->isEnabled();
  };
  RunTo(InHome("gone.csv"));
  EXPECT_EQ(statusBehind, QStringLiteral("取得を中止しました。"));
  EXPECT_FALSE(barBehind.contains(QStringLiteral("残り")) ||
               barBehind.contains(QStringLiteral("中")))
      << barBehind.toStdString();
  EXPECT_FALSE(cancelBehind);
  ASSERT_EQ(prompts->Log().back().title, QStringLiteral("取得を中止しました"));
  const QString text = prompts->Log().back().text;
  EXPECT_FALSE(text.contains(QStringLiteral("再開できます"))) << text.toStdString();
  // The file the run wrote to is gone: the box says so and claims no record written there.
  EXPECT_TRUE(text.contains(QStringLiteral("取得中に削除されたか"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("件を "))) << text.toStdString();
  EXPECT_TRUE(
      text.contains(QStringLiteral("この取得は続きから再開できません: 中断した取得の出力ファイル")))
      << text.toStdString();
  const QString status = window->lblStatus->toolTip().isEmpty() ? window->lblStatus->text()
                                                                : window->lblStatus->toolTip();
  EXPECT_TRUE(status.startsWith(QStringLiteral("中止しました。"))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("この取得は続きから再開できません")))
      << status.toStdString();
  // What to do next, in the window's own terms.
  EXPECT_TRUE(text.endsWith(
      QStringLiteral("「取得開始」で新しく取得を選ぶと、中断した取得は破棄されます。")))
      << text.toStdString();
}

}  // namespace
}  // namespace zlv::test
