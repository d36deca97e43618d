// Not a test: photographs the window in the middle of a run against the simulator, for the
// documentation. scripts/screenshot.sh runs it under an X server (QT_QPA_PLATFORM=xcb) with
// ZLV_SCREENSHOT naming the picture.
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdlib>

#include "window_fixture.h"

namespace zlv::test {
namespace {

class WindowScreenshot : public SimWindowTest {};

TEST_F(WindowScreenshot, MidRun) {
  const char* target = std::getenv("ZLV_SCREENSHOT");
  ASSERT_TRUE(target && QGuiApplication::platformName() == QStringLiteral("xcb"))
      << "set ZLV_SCREENSHOT and run under X";
  UserChoose(window->cmbArea, 13);
  UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("武蔵野市")));
  UserClick(window->chkCtgr);
  prompts->AnswerSave(QString::fromStdString((home.path() / "screenshot").string()));
  window->btnAction->click();
  ASSERT_TRUE(SpinUntil([&] {
    static const QRegularExpression shopCounts(QStringLiteral("取得中 \\([1-9][0-9]*/[0-9]+\\)$"));
    return !window->WorkerAlive() || (window->prgBar->value() * 5 >= window->prgBar->maximum() &&
                                      shopCounts.match(window->lblStatus->text()).hasMatch());
  }));
  ASSERT_TRUE(window->WorkerAlive()) << "the run ended before the picture";
  const QRect frame = window->frameGeometry();
  QProcess grab;
  grab.start(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
              QStringLiteral("%1x%2+%3+%4")
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(frame.x())
                  .arg(frame.y()),
              QStringLiteral("+repage"), QString::fromLocal8Bit(target)});
  ASSERT_TRUE(grab.waitForFinished(-1));
  EXPECT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace zlv::test
