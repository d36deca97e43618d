// The manual: F1 and the help button open the one installed with the program (in the build
// tree, beside build/bin) in a window of its own, once; a missing manual is told with the path
// looked for; the button moves nothing.
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include "app/manual_window.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

class ManualTest : public WindowTest {
 protected:
  void SetUp() override { InstallDatabase(); }

  Unizelvino::ManualWindow* Shown() const {
    auto* manual = window->findChild<Unizelvino::ManualWindow*>();
    return manual && manual->isVisible() ? manual : nullptr;
  }
};

TEST_F(ManualTest, F1AndTheButtonOpenTheInstalledManualOnce) {
  auto& w = Open();
  QTest::keyClick(&w, Qt::Key_F1);
  Unizelvino::ManualWindow* manual = Shown();
  ASSERT_NE(manual, nullptr);
  EXPECT_FALSE(manual->isModal());
  const QString text = manual->browser->toPlainText();
  for (const char* part : {"接続先の設定", "取得開始", "続きから再開", "zelvino-cli run --resume",
                           "CSV（Shift_JIS・Windows 版 Excel 向け）", "db/zlv.ini"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
  }
  // Long lines of the page are broken inside comments: nothing of them shows, not even a space.
  EXPECT_TRUE(text.contains(QStringLiteral("書き込まれます。上の 4 つのほかに")));
  EXPECT_FALSE(text.contains(QStringLiteral("<!--")));

  // Asked again, the open one comes forward; none is added.
  w.btnHelp->click();
  EXPECT_EQ(w.findChildren<Unizelvino::ManualWindow*>().size(), 1);
  EXPECT_EQ(Shown(), manual);
  EXPECT_TRUE(prompts->Log().empty());

  // Closed, it goes; the next F1 opens it again.
  manual->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w.findChild<Unizelvino::ManualWindow*>(), nullptr);
  QTest::keyClick(&w, Qt::Key_F1);
  EXPECT_NE(Shown(), nullptr);
}

// Every link of the manual's own table of contents leads to a place in it.
TEST_F(ManualTest, TheManualsLinksLeadToItsSections) {
  QFile file(QString::fromStdString(Unizelvino::InstalledManualPath().string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the build copies it beside build/bin";
  const QString html = QString::fromUtf8(file.readAll());
  static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
  int links = 0;
  for (const QRegularExpressionMatch& match : link.globalMatch(html)) {
    ++links;
    EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(match.captured(1))))
        << match.captured(1).toStdString();
  }
  EXPECT_GT(links, 0);
}

TEST_F(ManualTest, AMissingManualIsToldWithThePathLookedFor) {
  auto& w = Open();
  w.manualFile = home.path() / "share" / "manual.html";
  QTest::keyClick(&w, Qt::Key_F1);
  EXPECT_EQ(Shown(), nullptr);
  ASSERT_EQ(prompts->Kinds(), "info");
  EXPECT_TRUE(prompts->Log()[0].text.contains(QString::fromStdString(w.manualFile.string())))
      << prompts->Log()[0].text.toStdString();
}

// The button sits where nothing was, and is named for screen readers.
TEST_F(ManualTest, TheButtonTakesAFreeSpot) {
  auto& w = Open();
  const QRect button = w.btnHelp->geometry();
  EXPECT_TRUE(w.rect().contains(button));
  for (const QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other != w.btnHelp && other->isVisible()) {
      EXPECT_FALSE(other->geometry().intersects(button)) << other->metaObject()->className();
    }
  }
  EXPECT_EQ(w.btnHelp->accessibleName(), QStringLiteral("ヘルプ"));
  EXPECT_TRUE(w.btnHelp->toolTip().contains(QStringLiteral("F1")));
}

}  // namespace
}  // namespace zlv::test
