// Everything the window says in its message boxes reads as Japanese, and so do Qt's own save
// dialog and its overwrite question. Words of the system (in parentheses), settings key names
// and file paths may stay as they are.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <set>

#include "app/output_file_name.h"
#include "app/qt_prompts.h"
#include "fake_web.h"
#include "run/run_record.h"
#include "store/store.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

// The first English word (three or more ASCII letters in a row) outside parentheses, file
// paths and names, and the settings file's section and key names; empty when there is none.
QString EnglishWord(QString text) {
  static const QRegularExpression inParentheses(QStringLiteral("\\([^()]*\\)|（[^（）]*）"));
  static const QRegularExpression path(
      QStringLiteral("[^\\s（(]*/[^\\s）)]*|[\\w.-]+\\.[A-Za-z0-9]{1,4}\\b"));
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  text.remove(inParentheses).remove(path);
  for (const char* key : {"[Network]", "[Config]", "[Output]", "PortalRoot", "PostalLookupRoot",
                          "PostalSiteRoot", "CaFile", "PauseScale", "StallSeconds",
                          "RequestSeconds", "MaxPageKB", "MaxFailuresInARow", "CSV"}) {
    text.remove(QString::fromLatin1(key));
  }
  return word.match(text).captured();
}

TEST(EnglishWord, FindsEnglishOutsideWhatMayStay) {
  const struct {
    const char* text;
    const char* english;
  } cases[] = {
      {"接続先の設定が正しくありません。\nPortalRoot is not set.", "not"},
      {"Could not create the output file", "Could"},
      {"接続先の設定が正しくありません。\nPortalRoot が設定されていません。", ""},
      {"設定ファイル /home/u/db/zlv.ini の [Network] PortalRoot が設定されていません。", ""},
      {"[Network] Portal が設定されていません。", "Portal"},
      {"予期しないエラーが発生しました。\n\n（database disk image is malformed）", ""},
      {"ファイル /tmp/shops/list.csv を開けません (Permission denied)", ""},
      {"CSVファイル (*.csv)", ""},
      {"list.csv は既に存在します。", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnglishWord(QString::fromUtf8(c.text)), QString::fromUtf8(c.english)) << c.text;
  }
}

class MessageLanguageTest : public WindowTest {
 protected:
  void Collect() {
    for (const Prompt& prompt : prompts->Log()) {
      if (prompt.kind == "info" || prompt.kind == "warning" || prompt.kind == "question" ||
          prompt.kind == "choice")
        shown.push_back(prompt);
    }
    prompts->ClearLog();
  }
  void SelectSmallTown() {
    UserChoose(window->cmbArea, 13);
    UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("新島村")));
  }
  void Start(const std::string& name) {
    prompts->AnswerSave(QString::fromStdString((home.path() / name).string()));
    window->btnAction->click();
  }
  bool SpinUntilIdle() {
    return SpinUntil([&] { return !window->WorkerAlive() && window->btnAction->isEnabled(); });
  }

  std::vector<Prompt> shown;
};

// Every message and question of the window, each brought about the way a user would.
TEST_F(MessageLanguageTest, EveryMessageTheWindowShowsReadsAsJapanese) {
  // Start-up without a database, and with a damaged one: the way out declined, then taken.
  std::filesystem::create_directories(home.path() / "db");
  Open();
  Collect();
  WriteFile(Database(), std::string(4096, 'x'));
  Reopen([](ScriptedPrompts& p) { p.AnswerQuestion(false); });
  Collect();
  Reopen([](ScriptedPrompts& p) { p.AnswerQuestion(true); });
  Collect();
  window.reset();

  // The checks before a run.
  InstallDatabase();
  SimProcess sim(SimOptions{home.path() / "sim", Database(), {}, {}});
  WriteNetwork("PortalRoot", "");
  Open();
  window->btnAction->click();
  SelectSmallTown();
  window->btnAction->click();
  UserToggle(window->clstCtgr, 0);
  window->btnAction->click();  // no PortalRoot
  PointAtSim(home.path(), sim);
  std::filesystem::create_directories(home.path() / "busy.csv");
  Start("busy.csv");
  prompts->AnswerQuestion(false);
  window->btnClear->click();
  Collect();

  // A run that cannot be stopped: cancel and close questions, then a start too early.
  auto gate = std::make_shared<Gate>();
  window->makeFetcher = [gate] { return std::make_unique<StuckFetcher>(gate); };
  Start("stuck");
  ASSERT_TRUE(SpinUntil([&] { return gate->Reached(); }));
  prompts->AnswerQuestion(false);
  window->btnCancel->click();
  prompts->AnswerQuestion(false);
  window->close();
  prompts->AnswerQuestion(true);
  window->btnCancel->click();
  window->btnCancel->click();
  window->btnAction->click();
  gate->Open();
  ASSERT_TRUE(SpinUntilIdle());
  Collect();

  // The ends of a run: nothing found, a failure, rows written and the file gone meanwhile. The
  // cancelled and the failed run stay resumable, so the start after each asks first.
  window->makeFetcher = [] { return std::make_unique<EmptyPageFetcher>(); };
  prompts->AnswerChoice(1);  // 新しく取得
  prompts->AnswerQuestion(true);
  Start("nothing");
  ASSERT_TRUE(SpinUntilIdle());
  window->makeFetcher = [] { return std::make_unique<FailingFetcher>("接続できませんでした"); };
  Start("failed");
  ASSERT_TRUE(SpinUntilIdle());
  window->makeFetcher = nullptr;
  UserClick(window->chkCtgr);
  prompts->AnswerChoice(1);
  prompts->AnswerQuestion(true);
  prompts->AnswerQuestion(true, [&] { std::filesystem::remove(home.path() / "shops.csv"); });
  Start("shops");
  ASSERT_TRUE(SpinUntilIdle());
  Collect();

  // An interrupted run offered at start-up whose file has gone: why it cannot go on, and
  // whether to drop it.
  Store(Database())
      .StartRunRecord(NewRunRecord(window->TakeSelection(), home.path() / "gone.csv", false));
  Reopen([](ScriptedPrompts& p) {
    p.AnswerChoice(0);
    p.AnswerQuestion(true);
  });
  Collect();
  EXPECT_TRUE(prompts->ScriptUsedUp());

  std::set<QString> titles;
  for (const Prompt& prompt : shown) {
    titles.insert(prompt.title);
    EXPECT_EQ(EnglishWord(prompt.text), QString()) << prompt.text.toStdString();
  }
  // Every title the window uses came up.
  EXPECT_EQ(titles,
            (std::set<QString>{"設定エラー", "データベースエラー", "データベースの修復", "Error",
                               "変更確認", "中断確認", "終了確認", "処理終了", "検索終了", "確認",
                               "再開確認", "再開できません", "取得を中止しました"}));
  EXPECT_EQ(shown.size(), 24u);
}

// The real save dialog, with the overwrite question for a file that is there: Qt's own texts
// come from its Japanese translation.
TEST_F(MessageLanguageTest, SaveDialogAndItsOverwriteQuestionAreJapanese) {
  InstallDatabase();
  Open();
  WriteFile(home.path() / "list.csv", "earlier");
  QStringList dialogTexts;
  QString questionTitle;
  QStringList questionTexts;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (const QLabel* label : dialog->findChildren<QLabel*>()) dialogTexts << label->text();
    for (const QAbstractButton* button : dialog->findChildren<QPushButton*>()) {
      dialogTexts << button->text();
    }
    QTimer::singleShot(0, [&] {
      auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(question, nullptr);
      questionTitle = question->windowTitle();
      questionTexts << question->text();
      for (const QAbstractButton* button : question->buttons()) questionTexts << button->text();
      question->button(QMessageBox::No)->click();
    });
    static_cast<QDialog*>(dialog)->accept();  // an existing file: the question comes first
    dialog->reject();
  });
  Unizelvino::QtPrompts real;
  EXPECT_EQ(real.SaveFileName(window.get(), QStringLiteral("取得情報の保存先を指定してください"),
                              Unizelvino::OutputFileTypes(), 0, QString(),
                              QString::fromStdString((home.path() / "list.csv").string()))
                .path,
            QString());

  ASSERT_FALSE(dialogTexts.isEmpty());
  for (const QString& text : dialogTexts)
    EXPECT_EQ(EnglishWord(text), QString()) << text.toStdString();
  EXPECT_EQ(questionTitle, QStringLiteral("取得情報の保存先を指定してください"));
  ASSERT_EQ(questionTexts.size(), 3);  // the question, Yes and No
  for (const QString& text : questionTexts) {
    EXPECT_EQ(EnglishWord(text), QString()) << text.toStdString();
  }
  EXPECT_TRUE(questionTexts[0].contains(QStringLiteral("list.csv")));
}

}  // namespace
}  // namespace zlv::test
