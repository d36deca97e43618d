// Not a test: photographs the window against the simulator, under an X server
// (QT_QPA_PLATFORM=xcb), for the documentation and for looking at the window as a user meets
// it. scripts/screenshot.sh runs it: MidRun with ZLV_SCREENSHOT naming the picture; Scenes with
// ZLV_SCREENSHOT_DIR naming a folder for the open area drop-down, an error message, the save
// dialog and its overwrite question; Manual with ZLV_SCREENSHOT naming the picture of the
// window beside its manual.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "app/connection_dialog.h"
#include "app/manual_window.h"
#include "app/qt_prompts.h"
#include "common/cp932.h"
#include "common/net/fetch.h"
#include "run/run_record.h"
#include "store/store.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

class WindowScreenshot : public SimWindowTest {
 protected:
  static bool UnderX() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

  // The screen area of the given top-level windows, with their frames, as one picture.
  static void Photograph(std::initializer_list<const QWidget*> windows, const QString& file) {
    QRect area;
    for (const QWidget* shown : windows) area = area.united(shown->frameGeometry());
    QProcess grab;
    grab.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                QStringLiteral("%1x%2+%3+%4")
                    .arg(area.width())
                    .arg(area.height())
                    .arg(area.x())
                    .arg(area.y()),
                QStringLiteral("+repage"), file});
    ASSERT_TRUE(grab.waitForFinished(-1));
    EXPECT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().toStdString();
  }

  // Lets the window system draw what was just shown.
  static void Settle() { QTest::qWait(600); }
};

TEST_F(WindowScreenshot, MidRun) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target && UnderX()) << "set ZLV_SCREENSHOT and run under X";
  UserChoose(window->cmbArea, 13);
  UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("武蔵野市")));
  UserClick(window->chkCtgr);
  prompts->AnswerSave(QString::fromStdString((home.path() / "screenshot").string()));
  window->btnAction->click();
  ASSERT_TRUE(SpinUntil([&] {
    static const QRegularExpression shopCounts(
        QStringLiteral("この住所の店舗 [1-9][0-9]*/[0-9]+$"));
    return !window->WorkerAlive() || (window->prgBar->value() * 5 >= window->prgBar->maximum() &&
                                      shopCounts.match(window->lblStatus->text()).hasMatch());
  }));
  ASSERT_TRUE(window->WorkerAlive()) << "the run ended before the picture";
  Photograph({window.get()}, QString::fromLocal8Bit(target));
}

// A run that waits because the portal asked it to (503 with Retry-After): the status line says so
// and the bar shows no time left.
TEST_F(WindowScreenshot, Waiting) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target) << "set ZLV_SCREENSHOT";
  sim.reset();
  sim = std::make_unique<SimProcess>(
      SimOptions{home.path() / "sim", Database(), {}, "path=/addr/:status503ra300*1"});
  PointAtSim(home.path(), *sim);
  UserChoose(window->cmbArea, 13);
  UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("武蔵野市")));
  UserClick(window->chkCtgr);
  prompts->AnswerSave(QString::fromStdString((home.path() / "screenshot").string()));
  window->btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return window->lblStatus->text().startsWith("サーバーの指示で"); }));
  Settle();
  if (UnderX()) {
    Photograph({window.get()}, QString::fromLocal8Bit(target));
  } else {
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(target)));
  }
}

// The window a new user meets while the connection is not set: the labelled settings button,
// and the guide line in the status line's place.
TEST_F(WindowScreenshot, FirstStart) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target) << "set ZLV_SCREENSHOT";
  prompts->whileConnectionOpen = [](const std::filesystem::path& folder) {
    return WriteIniValue(SettingsPath(folder), "Network", "PortalRoot", "");
  };
  window->btnConnection->click();
  ASSERT_TRUE(window->lblGuide->isVisible());
  Settle();
  if (UnderX()) {
    Photograph({window.get()}, QString::fromLocal8Bit(target));
  } else {
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(target)));
  }
}

// 接続先の設定 as a first start opens it, with its one sentence.
TEST_F(WindowScreenshot, Connection) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target) << "set ZLV_SCREENSHOT";
  Unizelvino::ConnectionDialog dialog(
      home.path(), QStringLiteral("取得を始める前に、配達ポータルのアドレスを設定してください。"),
      window.get());
  dialog.show();
  Settle();
  // ZLV_SCREENSHOT_CHECK: the check's answers too, the portal's at an address where nothing
  // listens (port 9 of the loopback).
  if (std::getenv("ZLV_SCREENSHOT_CHECK")) {
    dialog.edits[0]->setText(QStringLiteral("https://127.0.0.1:9"));
    QSignalSpy finished(&dialog, &Unizelvino::ConnectionDialog::checkFinished);
    dialog.btnCheck->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60 * 1000));
    Settle();
  }
  if (UnderX()) {
    Photograph({&dialog}, QString::fromLocal8Bit(target));
  } else {
    EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(target)));
  }
}

// The window and, beside it, the manual its help button opened.
TEST_F(WindowScreenshot, Manual) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target && UnderX()) << "set ZLV_SCREENSHOT and run under X";
  const QRect screen = window->screen()->availableGeometry();
  window->move(screen.topLeft() + QPoint(20, 20));
  window->btnHelp->click();
  auto* manual = window->findChild<Unizelvino::ManualWindow*>();
  ASSERT_NE(manual, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(manual));
  manual->move(window->frameGeometry().topRight() + QPoint(12, 0));
  Settle();
  Photograph({window.get(), manual}, QString::fromLocal8Bit(target));
}

// The window with the real dialogs.
TEST_F(WindowScreenshot, Scenes) {
  const char* folder = std::getenv("ZLV_SCREENSHOT_DIR");
  ASSERT_TRUE(folder && UnderX()) << "set ZLV_SCREENSHOT_DIR and run under X";
  const QDir pictures(QString::fromLocal8Bit(folder));
  window.reset();
  Unizelvino::TFrmMain real(home.path(), std::make_unique<Unizelvino::QtPrompts>());
  real.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&real));
  Settle();

  real.cmbArea->showPopup();
  Settle();
  Photograph({&real, real.cmbArea->view()->window()}, pictures.filePath("area-drop-down.png"));
  real.cmbArea->hidePopup();

  real.clstArea->item(12)->setCheckState(Qt::Checked);
  real.clstCtgr->item(0)->setCheckState(Qt::Checked);
  // Without a portal, 取得開始 opens the connection settings, saying why; closed unchanged here.
  WriteNetwork("PortalRoot", "");
  QTimer::singleShot(0, [&] {
    Settle();
    auto* settings = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(settings, nullptr);
    Photograph({&real, settings}, pictures.filePath("settings-on-start.png"));
    settings->reject();
  });
  real.btnAction->click();

  // The proposed name is taken: the dialog asks before replacing it.
  PointAtSim(home.path(), *sim);
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(home.path().string())));
  QTimer::singleShot(0, [&] {
    Settle();
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // In the test's own folder, whatever folder the dialog offers first.
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    const QString proposed = QFileInfo(dialog->selectedFiles().front()).fileName();
    dialog->setDirectory(QString::fromStdString(home.path().string()));
    dialog->selectFile(proposed);
    WriteFile(home.path() / proposed.toStdString(), "earlier");
    Settle();
    Photograph({dialog}, pictures.filePath("save-dialog.png"));
    // Shown by accept(), which returns only once it is answered.
    QTimer::singleShot(0, [&, dialog] {
      Settle();
      QWidget* question = QApplication::activeModalWidget();
      ASSERT_NE(question, nullptr);
      Photograph({dialog, question}, pictures.filePath("overwrite-question.png"));
      qobject_cast<QMessageBox*>(question)->button(QMessageBox::No)->click();
    });
    static_cast<QDialog*>(dialog)->accept();
    dialog->reject();
  });
  real.btnAction->click();
  EXPECT_FALSE(real.WorkerAlive());

  // A whole run of a small town into a workbook, chosen in the save dialog; then the end
  // message with the shops written and the file.
  UserChoose(real.cmbArea, 13);
  real.clstArea->item(FindItem(real.clstArea, QStringLiteral("新島村")))
      ->setCheckState(Qt::Checked);
  WriteNetwork("PauseScale", "0");
  QTimer::singleShot(0, [&] {
    Settle();
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectNameFilter(dialog->nameFilters().back());
    dialog->setDirectory(QString::fromStdString(home.path().string()));
    dialog->selectFile(QStringLiteral("新島村.xlsx"));
    Settle();
    Photograph({dialog}, pictures.filePath("save-dialog-workbook.png"));
    static_cast<QDialog*>(dialog)->accept();
  });
  bool photographed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!message || photographed) return;
    photographed = true;
    Settle();
    Photograph({&real, message}, pictures.filePath("end-message.png"));
    for (QAbstractButton* button : message->buttons()) {
      if (button->text().startsWith(QStringLiteral("いいえ"))) button->click();
    }
  });
  watch.start(200);
  real.btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return photographed && !real.WorkerAlive(); }));
}

// A run whose portal cannot be reached: the warning box that ends it, with the real window and
// its prompts; its details opened.
// A web where every request fails after the run's file was taken away: the run cannot go on,
// and the failure box says why (ZLV_SCREENSHOT_GONE).
class FileTakingFetcher : public zlv::Fetcher {
 public:
  explicit FileTakingFetcher(std::filesystem::path file) : file_(std::move(file)) {}
  zlv::RequestOutcome GetHtml(const std::string&, const std::filesystem::path&) override {
    return Fail();
  }
  zlv::RequestOutcome PostForm(const std::string&, const std::filesystem::path&, const std::string&,
                               const std::string&) override {
    return Fail();
  }

 private:
  zlv::RequestOutcome Fail() {
    std::filesystem::remove(file_);
    return zlv::FailedAs(zlv::Outcome::kOther, "接続できませんでした");
  }
  std::filesystem::path file_;
};

TEST_F(WindowScreenshot, Failure) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target) << "set ZLV_SCREENSHOT";
  window.reset();
  WriteNetwork("PortalRoot", "https://127.0.0.1:9");
  WriteNetwork("PauseScale", "0");
  WriteNetwork("Retries", "0");
  Unizelvino::TFrmMain real(home.path(), std::make_unique<Unizelvino::QtPrompts>());
  real.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&real));
  UserChoose(real.cmbArea, 13);
  real.clstArea->item(FindItem(real.clstArea, QStringLiteral("利島村")))
      ->setCheckState(Qt::Checked);
  real.clstCtgr->item(0)->setCheckState(Qt::Checked);
  const bool gone = std::getenv("ZLV_SCREENSHOT_GONE") != nullptr;
  const std::filesystem::path list = home.path() / (gone ? "list.csv" : "list.xlsx");
  if (gone) real.makeFetcher = [list] { return std::make_unique<FileTakingFetcher>(list); };
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(list.string()));
    static_cast<QDialog*>(dialog)->accept();
  });
  bool photographed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!message || photographed) return;
    photographed = true;
    for (QAbstractButton* button : message->buttons()) {
      if (message->buttonRole(button) == QMessageBox::ActionRole) button->click();  // details
    }
    Settle();
    if (UnderX()) {
      Photograph({&real, message}, QString::fromLocal8Bit(target));
    } else {
      EXPECT_TRUE(message->grab().save(QString::fromLocal8Bit(target)));
    }
    message->buttons().front()->click();
    for (QAbstractButton* button : message->buttons()) {
      if (message->buttonRole(button) == QMessageBox::AcceptRole) button->click();
    }
  });
  watch.start(200);
  real.btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return photographed && !real.WorkerAlive(); }));
}

// 取得開始 with an interrupted run kept: the question it asks first, with the real prompts.
TEST_F(WindowScreenshot, Continue) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target) << "set ZLV_SCREENSHOT";
  window.reset();
  RunSelection selection;
  selection.areas = CitySelection{13, {Sjis("利島村")}};
  selection.genres = {0};
  WriteFile(home.path() / "interrupted.csv", "x\r\n");
  Store(Database()).StartRunRecord(NewRunRecord(selection, home.path() / "interrupted.csv", false));
  Unizelvino::TFrmMain real(home.path(), std::make_unique<Unizelvino::QtPrompts>());
  bool photographed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!message) return;
    for (QAbstractButton* button : message->buttons()) {
      // At start-up: later; at 取得開始: the question to photograph, then cancel.
      if (button->text().startsWith(QStringLiteral("後で"))) {
        button->click();
        return;
      }
    }
    if (photographed) return;
    photographed = true;
    Settle();
    EXPECT_TRUE(message->grab().save(QString::fromLocal8Bit(target)));
    message->buttons().back()->click();
  });
  watch.start(200);
  real.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&real));
  QTest::qWait(800);
  real.btnAction->click();
  ASSERT_TRUE(SpinUntil([&] { return photographed; }));
}

}  // namespace
}  // namespace zlv::test
