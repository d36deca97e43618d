// Whole runs through the window against the simulator: the normal end, cancelling, closing
// during a run, and the second cancel press.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "common/cp932.h"
#include "common/settings.h"
#include "output/csv_file.h"
#include "run/run_record.h"
#include "store/store.h"
#include "window_fixture.h"
#include "xlsx_cells.h"

namespace zlv::test {
namespace {

const QString kStarting = QStringLiteral("ページ情報を取得中です。しばらくお待ちください。");
const QString kCancelQuestion = QStringLiteral("取得処理を中断します。\nよろしいですか？");

int LineCount(const std::string& bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}

class RunTest : public SimWindowTest {
 protected:
  // A few postal codes of one town.
  void SelectSmallTown() {
    UserChoose(window->cmbArea, 13);
    const int town = FindItem(window->clstArea, QStringLiteral("新島村"));
    ASSERT_GE(town, 0);
    UserToggle(window->clstArea, town);
  }
  // The whole prefecture in every genre: far more work than any test lets finish.
  void SelectLongRun() {
    UserToggle(window->clstArea, 12);
    for (int genre = 0; genre < 48; ++genre) UserToggle(window->clstCtgr, genre);
  }
  QString Output(const std::string& name) const {
    return QString::fromStdString((home.path() / name).string());
  }
  void Start(const std::string& name) {
    prompts->AnswerSave(Output(name));
    window->btnAction->click();
  }
  bool SpinUntilProgress(int steps) {
    return SpinUntil([&] { return window->prgBar->value() >= steps; });
  }
  bool Locked() const {
    const auto& w = *window;
    return !w.btnAction->isEnabled() && !w.btnClear->isEnabled() && !w.cmbArea->isEnabled() &&
           !w.chkArea->isEnabled() && !w.chkCtgr->isEnabled() && !w.chkSave->isEnabled() &&
           !w.clstArea->isEnabled() && !w.clstCtgr->isEnabled() && w.btnCancel->isEnabled();
  }
  // Idle again; the status line keeps the result with the file: after a cancel, what the file
  // holds and that the run can go on; after a normal end, what was written.
  void ExpectIdle(bool afterCancel = false) const {
    const auto& w = *window;
    EXPECT_TRUE(w.btnAction->isEnabled() && w.btnClear->isEnabled() && w.cmbArea->isEnabled() &&
                w.chkArea->isEnabled() && w.chkCtgr->isEnabled() && w.chkSave->isEnabled() &&
                w.clstArea->isEnabled() && w.clstCtgr->isEnabled());
    EXPECT_FALSE(w.btnCancel->isEnabled());
    EXPECT_EQ(w.prgBar->value(), 0);
    if (afterCancel) {
      EXPECT_TRUE(w.lblStatus->text().startsWith(QStringLiteral("中断しました。")));
      EXPECT_TRUE(
          w.lblStatus->text().endsWith(QStringLiteral("続きは「取得開始」から再開できます。")));
      // A line longer than the window loses its middle, never its start; the tooltip is whole.
      EXPECT_GE(w.lblStatus->geometry().left(), 0);
      if (!w.lblStatus->toolTip().isEmpty()) {
        EXPECT_TRUE(w.lblStatus->toolTip().startsWith(QStringLiteral("中断しました。")));
        EXPECT_TRUE(w.lblStatus->toolTip().contains(QStringLiteral("件を ")));
      }
    } else {
      EXPECT_TRUE(w.lblStatus->text().startsWith(QStringLiteral("完了しました。")))
          << w.lblStatus->text().toStdString();
    }
    EXPECT_TRUE(w.lblStatus->toolTip().contains(QStringLiteral("保存先のフォルダを開きます")));
    // The file's name shown whole, its underscores too, above the bar.
    EXPECT_GE(w.lblStatus->height(), w.lblStatus->fontMetrics().height());
    EXPECT_LT(w.lblStatus->geometry().bottom(), w.prgBar->geometry().top());
    EXPECT_TRUE(w.Img01HintOn());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
};

TEST_F(RunTest, WholeRunEndsWithTheOpenQuestion) {
  SelectSmallTown();
  UserClick(window->chkCtgr);  // every genre at once
  bool checkedAtEnd = false;
  prompts->AnswerQuestion(true, [&] {
    // The end question comes with the controls still locked, the bar full and the status line
    // saying the walk is over (not its last address).
    const auto& w = *window;
    EXPECT_TRUE(Locked());
    EXPECT_GT(w.prgBar->maximum(), 0);
    EXPECT_EQ(w.prgBar->value(), w.prgBar->maximum());
    EXPECT_TRUE(w.prgBar->format().startsWith(QStringLiteral("100%・")))
        << w.prgBar->format().toStdString();
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("取得が完了しました。"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    checkedAtEnd = true;
  });
  Start("shops");
  EXPECT_TRUE(Locked());
  EXPECT_EQ(window->lblStatus->text(), kStarting);
  EXPECT_EQ(window->lblStatus->geometry().right() + 1, 412);
  EXPECT_FALSE(window->Img01HintOn());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  EXPECT_TRUE(checkedAtEnd);
  EXPECT_EQ(prompts->Kinds(), "save beep alert question open");
  const Prompt& question = prompts->Log()[3];
  EXPECT_EQ(question.title, QStringLiteral("処理終了"));
  // The end question's own text, then the shops written and the file.
  EXPECT_EQ(question.text,
            QStringLiteral("店舗情報の取得が完了しました。\n保存したファイルを開きますか？\n\n") +
                QStringLiteral("%1 件を %2 に書き込みました。")
                    .arg(LineCount(ReadFile(home.path() / "shops.csv")) - 1)
                    .arg(Output("shops.csv")));
  EXPECT_TRUE(question.noIsDefault);
  EXPECT_EQ(prompts->Log()[4].text, Output("shops.csv"));
  const std::string csv = ReadFile(home.path() / "shops.csv");
  EXPECT_EQ(csv.substr(0, CsvHeaderLine().size()), CsvHeaderLine());
  EXPECT_GT(LineCount(csv), 1);
  ExpectIdle();
  // A click on the result opens the file's folder.
  prompts->ClearLog();
  QTest::mouseClick(window->lblStatus, Qt::LeftButton);
  EXPECT_EQ(prompts->Kinds(), "open");
  EXPECT_EQ(prompts->Log()[0].text, QString::fromStdString(home.path().string()));

  // The same run again; the file is gone when the user asks to open it.
  prompts->ClearLog();
  prompts->AnswerQuestion(true, [&] { std::filesystem::remove(home.path() / "shops.csv"); });
  Start("shops");
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  EXPECT_EQ(prompts->Kinds(), "save beep alert question info");
  EXPECT_EQ(prompts->Messages().back(), "処理終了|該当するファイルが見つかりませんでした。");
  ExpectIdle();
}

// The file type chosen in the save dialog is the file written, and the next dialog offers it
// first, with the name's extension to match.
// A user who has not chosen a type is offered the workbook, and taking it writes nothing; a type
// other than the one offered is remembered (FormatChosen=1) and offered next time; a Format an
// earlier version wrote without the mark is not a choice.
TEST_F(RunTest, TheChosenFileTypeIsWrittenAndOfferedNextTime) {
  // An earlier version wrote Format after every save, without the mark of a choice.
  WriteIniValues(SettingsPath(home.path()), "Output", {{"Format", "csv"}, {"FormatChosen", ""}});
  SelectSmallTown();
  UserClick(window->chkCtgr);
  const auto runAs = [&](const std::string& name, int fileType) {
    prompts->ClearLog();
    prompts->AnswerQuestion(false);
    prompts->AnswerSave(Output(name), fileType);
    window->btnAction->click();
    EXPECT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
    return prompts->Log()[0];
  };
  const Prompt first = runAs("shops", 2);  // Excel ブック, as offered
  EXPECT_EQ(first.fileType, 2);
  EXPECT_TRUE(first.text.endsWith(QStringLiteral(".xlsx")));
  const std::vector<std::vector<std::string>> rows = XlsxRows(home.path() / "shops.xlsx");
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows.front().front(), "店舗ID");
  EXPECT_NE(prompts->Log()[3].text.indexOf(Output("shops.xlsx")), -1);
  EXPECT_EQ(ReadIniValue(SettingsPath(home.path()), "Output", "Format"), "csv");
  EXPECT_NE(ReadIniValue(SettingsPath(home.path()), "Output", "FormatChosen"), "1");

  EXPECT_EQ(runAs("shops-utf8", 1).fileType, 2);  // CSV（UTF-8 BOM 付き）, chosen
  const std::string utf8 = ReadFile(home.path() / "shops-utf8.csv");
  EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(LineCount(utf8), static_cast<int>(rows.size()));
  EXPECT_EQ(ReadIniValue(SettingsPath(home.path()), "Output", "Format"), "csv-utf8");
  EXPECT_EQ(ReadIniValue(SettingsPath(home.path()), "Output", "FormatChosen"), "1");

  const Prompt third = runAs("shops-again", 1);
  EXPECT_EQ(third.fileType, 1);
  EXPECT_TRUE(third.text.endsWith(QStringLiteral(".csv")));
  ExpectIdle();
}

// A detail page that could not be read is told after the end question's own text.
TEST_F(RunTest, PagesThatCouldNotBeReadAreToldAtTheEnd) {
  sim.reset();
  sim = std::make_unique<SimProcess>(
      SimOptions{home.path() / "sim", Database(), {}, "path=/shopDetail/:status500*1"});
  PointAtSim(home.path(), *sim);
  SelectSmallTown();
  UserClick(window->chkCtgr);
  prompts->AnswerQuestion(false);
  Start("shops");
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  ASSERT_EQ(prompts->Kinds(), "save beep alert question");
  EXPECT_TRUE(prompts->Log()[3].text.startsWith(
      QStringLiteral("店舗情報の取得が完了しました。\n保存したファイルを開きますか？\n\n"
                     "読み込めなかったページが 1 件ありました（店舗詳細 1 件）。最後の原因: "
                     "サーバーがエラーを返しました（HTTP 500）")))
      << prompts->Log()[3].text.toStdString();

  // A page lost to the connection: its cause in Japanese only (the question has no details).
  sim.reset();
  sim = std::make_unique<SimProcess>(
      SimOptions{home.path() / "sim2", Database(), {}, "path=/shopDetail/:drop*1"});
  PointAtSim(home.path(), *sim);
  WriteNetwork("Retries", "0");
  prompts->ClearLog();
  prompts->AnswerQuestion(false);
  Start("shops2");
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  ASSERT_EQ(prompts->Kinds(), "save beep alert question");
  const QString text = prompts->Log()[3].text;
  const qsizetype cause = text.indexOf(QStringLiteral("最後の原因: "));
  ASSERT_GE(cause, 0) << text.toStdString();
  const QString causeLine = text.mid(cause, text.indexOf(QChar('\n'), cause) - cause);
  EXPECT_FALSE(causeLine.contains(QRegularExpression(QStringLiteral("[a-z]"))))
      << causeLine.toStdString();
}

// While the run waits because the server asked it to, the status line says so and for how long,
// and the bar shows no time left; then that the request goes again, and then the walk's own
// status line comes back.
TEST_F(RunTest, AWaitTheServerAskedForIsShownWhileItLasts) {
  sim.reset();
  sim = std::make_unique<SimProcess>(
      SimOptions{home.path() / "sim", Database(), {}, "path=/addr/:status503ra2*1"});
  PointAtSim(home.path(), *sim);
  SelectSmallTown();
  UserClick(window->chkCtgr);
  prompts->AnswerQuestion(false);
  Start("shops");
  const QString waitLine = QStringLiteral("サーバーの指示で 2 秒待っています（再試行 1/2）");
  ASSERT_TRUE(SpinUntil([&] { return window->lblStatus->text() == waitLine; }))
      << window->lblStatus->text().toStdString();
  EXPECT_TRUE(window->prgBar->format().endsWith(QStringLiteral("・待機中")))
      << window->prgBar->format().toStdString();
  ASSERT_TRUE(SpinUntil([&] { return window->lblStatus->text() != waitLine; }));
  EXPECT_FALSE(window->prgBar->format().contains(QStringLiteral("待機中")));
  EXPECT_NE(window->lblStatus->text(), kStarting);
  EXPECT_FALSE(window->prgBar->format().contains(QStringLiteral("残り")));
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  EXPECT_EQ(prompts->Kinds(), "save beep alert question");
}

// An interrupted run is offered at start-up, before the settings are restored, named by its
// areas, genres, file, time and progress: 続きから再開 (the default) shows its selection and goes
// on with it into its own file, 後で keeps it, 破棄 drops it once confirmed.
TEST_F(RunTest, AnInterruptedRunIsOfferedAtStartUp) {
  const std::filesystem::path file = home.path() / "interrupted.csv";
  RunSelection selection;
  selection.areas = CitySelection{13, {Sjis("新島村")}};
  selection.allGenres = true;
  for (int genre = 0; genre < 48; ++genre) selection.genres.push_back(genre);
  const auto interrupt = [&] {
    WriteFile(file, CsvHeaderLine() + "\r\n");
    Store(Database()).StartRunRecord(NewRunRecord(selection, file, true));
  };
  interrupt();
  Reopen([](ScriptedPrompts& p) {
    p.AnswerChoice(0);        // go on with it
    p.AnswerQuestion(false);  // do not open the file at the end
  });
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  ASSERT_GE(prompts->Log().size(), 2u);
  EXPECT_EQ(prompts->Log()[0].title, QStringLiteral("再開確認"));
  const QString& question = prompts->Log()[0].text;
  for (const QString& part :
       {QStringLiteral("前回の取得が途中で終了しています。"),
        QStringLiteral("地域: 東京都（新島村）"), QStringLiteral("ジャンル: 全ジャンル"),
        QStringLiteral("ファイル: ") + QString::fromStdString(file.string()),
        QStringLiteral("最後に進んだ時刻: "),
        QStringLiteral("進み具合: 郵便番号とジャンルの組 0 / "),
        QStringLiteral(" 件（0%）、書き込んだ店舗 0 件"), QStringLiteral("続きから再開しますか？")})
    EXPECT_TRUE(question.contains(part)) << part.toStdString() << " in " << question.toStdString();
  EXPECT_FALSE(prompts->Log()[0].noIsDefault);  // the default button goes on
  EXPECT_EQ(prompts->Kinds(), "choice beep alert question");
  EXPECT_EQ(window->cmbArea->currentIndex(), 13);
  EXPECT_TRUE(window->chkCtgr->isChecked());
  EXPECT_TRUE(window->chkSave->isChecked());
  EXPECT_GT(LineCount(ReadFile(file)), 1);
  EXPECT_FALSE(Store(Database()).LoadRunRecord().has_value());

  interrupt();
  Reopen([](ScriptedPrompts& p) { p.AnswerChoice(2); });  // later: kept, the window idle
  EXPECT_EQ(prompts->Kinds(), "choice");
  EXPECT_FALSE(window->WorkerAlive());
  EXPECT_TRUE(Store(Database()).LoadRunRecord().has_value());

  Reopen([](ScriptedPrompts& p) {
    p.AnswerChoice(1);        // drop it...
    p.AnswerQuestion(false);  // ...no, not after all
  });
  EXPECT_EQ(prompts->Kinds(), "choice question");
  EXPECT_TRUE(Store(Database()).LoadRunRecord().has_value());

  Reopen([](ScriptedPrompts& p) {
    p.AnswerChoice(1);
    p.AnswerQuestion(true);
  });
  EXPECT_FALSE(window->WorkerAlive());
  EXPECT_FALSE(Store(Database()).LoadRunRecord().has_value());
}

TEST_F(RunTest, CancelAnsweredNoGoesOnAndYesStopsSilently) {
  SelectLongRun();
  Start("long");
  ASSERT_TRUE(SpinUntilProgress(1));
  prompts->AnswerQuestion(false);
  window->btnCancel->click();
  EXPECT_TRUE(Locked());
  ASSERT_TRUE(SpinUntilProgress(2));  // the run goes on

  bool lockedAfterYes = false;
  prompts->AnswerQuestion(true);
  window->btnCancel->click();
  lockedAfterYes = Locked();  // the worker has yet to see the request
  EXPECT_TRUE(lockedAfterYes);
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  EXPECT_EQ(prompts->Kinds(), "save question question");
  for (const Prompt& prompt : prompts->Log()) {
    if (prompt.kind == "question") {
      EXPECT_EQ(prompt.title, QStringLiteral("中断確認"));
      EXPECT_EQ(prompt.text, kCancelQuestion);
      EXPECT_FALSE(prompt.noIsDefault);
    }
  }
  ExpectIdle(true);
  const std::string csv = ReadFile(home.path() / "long.csv");
  EXPECT_EQ(csv.substr(0, CsvHeaderLine().size()), CsvHeaderLine());
  EXPECT_EQ(csv.back(), '\n');  // closed after whole records only
}

TEST_F(RunTest, ClosingDuringARunStopsTheWorkerThenSavesAndEnds) {
  SelectLongRun();
  Start("long");
  ASSERT_TRUE(SpinUntilProgress(1));
  prompts->AnswerQuestion(false);
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Locked());
  EXPECT_EQ(ConfigValue("Ctgrlist"), "<missing>");  // nothing saved yet

  prompts->AnswerQuestion(true);
  window->close();
  EXPECT_TRUE(window->isVisible());  // closes only once the worker has stopped
  ASSERT_TRUE(SpinUntil([&] { return applicationEnded; }));
  EXPECT_FALSE(window->WorkerAlive());
  EXPECT_EQ(prompts->Kinds(), "save question question");
  EXPECT_EQ(prompts->Log()[1].title, QStringLiteral("終了確認"));
  EXPECT_EQ(prompts->Log()[1].text, QStringLiteral("取得処理の実行中ですが終了しますか？"));
  EXPECT_EQ(ConfigValue("Save"), "0");
  EXPECT_EQ(ConfigValue("Areasel"), "0");
  EXPECT_EQ(ConfigValue("Arealist"), std::string(12, '0') + "1" + std::string(34, '0'));
  EXPECT_EQ(ConfigValue("Ctgrlist"), std::string(48, '1'));
  EXPECT_FALSE(window->btnCancel->isEnabled());
}

// The second press returns the window to idle at once; the cancelled worker finishes alone,
// and no run starts until it has.
TEST_F(RunTest, SecondCancelPressReturnsToIdleAndTheOldWorkerStaysOutOfTheWay) {
  SelectLongRun();
  Start("long");
  ASSERT_TRUE(SpinUntilProgress(1));
  prompts->AnswerQuestion(true);
  window->btnCancel->click();
  window->btnCancel->click();  // no question this time
  EXPECT_EQ(prompts->Kinds(), "save question");
  ExpectIdle(true);
  ASSERT_TRUE(window->WorkerAlive());

  window->btnAction->click();  // too early: the old worker has not ended yet
  EXPECT_EQ(prompts->Kinds(), "save question info");
  EXPECT_EQ(prompts->Messages().back(), "Error|前回の取得処理が終了するまでお待ちください。");

  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  EXPECT_EQ(prompts->Kinds(), "save question info");  // its end showed nothing
  // The estimate the ticks before the start had asked for does not replace the cancel's line.
  QTest::qWait(300);
  ExpectIdle(true);

  prompts->ClearLog();
  SelectSmallTown();               // genres stay as they were: all 48 ticked
  prompts->AnswerChoice(1);        // the cancelled run stays resumable: 新しく取得
  prompts->AnswerQuestion(true);   // replace it
  prompts->AnswerQuestion(false);  // the end question
  Start("again");
  ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
  EXPECT_EQ(prompts->Kinds(), "choice question save beep alert question");
  EXPECT_GT(LineCount(ReadFile(home.path() / "again.csv")), 1);
  ExpectIdle();
}

}  // namespace
}  // namespace zlv::test
