// Message boxes carry exactly their own titles and stay over the window; the X server sees the
// same bare titles, and the program's icon, on the real program's windows.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <map>

#include "app/app_setup.h"
#include "app/qt_prompts.h"
#include "program_process.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

struct OpenBox {
  QString title;
  QWidget* parent = nullptr;
  bool modal = false;
  bool topmost = false;
};

// Shows a box through the real prompts and reads it while it is open, then dismisses it.
template <class Show>
OpenBox ReadOpenBox(Show show) {
  OpenBox seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->parentWidget(), box->windowModality() != Qt::NonModal,
            box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
    box->buttons().back()->click();
  });
  show();
  return seen;
}

TEST_F(WindowTest, MessageBoxesCarryTheirOwnTitlesOverTheWindow) {
  InstallDatabase();
  Open();
  Unizelvino::QtPrompts real;
  for (const char* title : {"設定エラー", "Error", "検索終了"}) {
    SCOPED_TRACE(title);
    const OpenBox box = ReadOpenBox(
        [&] { real.Information(window.get(), QString::fromUtf8(title), QStringLiteral("本文")); });
    EXPECT_EQ(box.title, QString::fromUtf8(title));
    EXPECT_EQ(box.parent, window.get());
    EXPECT_TRUE(box.modal && box.topmost);
  }
  for (const char* title : {"変更確認", "中断確認", "終了確認", "処理終了"}) {
    SCOPED_TRACE(title);
    const OpenBox box = ReadOpenBox([&] {
      real.Question(window.get(), QString::fromUtf8(title), QStringLiteral("本文"), false);
    });
    EXPECT_EQ(box.title, QString::fromUtf8(title));
    EXPECT_EQ(box.parent, window.get());
    EXPECT_TRUE(box.modal && box.topmost);
  }
  const OpenBox plain = ReadOpenBox([&] { real.Plain(window.get(), QStringLiteral("本文")); });
  EXPECT_EQ(plain.title, Unizelvino::kProgramTitle);
  EXPECT_EQ(plain.parent, window.get());
}

// A virtual X server of the test's own, on a free display.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    server_.start(xvfb,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!server_.waitForStarted(-1)) return;
    PollUntil([&] {
      server_.waitForReadyRead(20);
      buffer_ += server_.readAllStandardOutput();
      return buffer_.contains('\n') || server_.state() == QProcess::NotRunning;
    });
    if (buffer_.contains('\n'))
      name_ = QStringLiteral(":") + QString::fromLatin1(buffer_.trimmed());
  }
  ~VirtualDisplay() {
    server_.terminate();
    server_.waitForFinished(-1);
  }
  const QString& name() const { return name_; }  // empty when none could be started

  // The top-level windows' names by window ID, as an X client reads them.
  std::map<QString, QString> TopLevelNames() const {
    static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": \\("),
                                         QRegularExpression::MultilineOption);
    std::map<QString, QString> names;
    auto lines = line.globalMatch(
        Query(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}));
    while (lines.hasNext()) {
      const auto match = lines.next();
      names[match.captured(1)] = match.captured(2);
    }
    return names;
  }
  bool HasIcon(const QString& window) const {
    return Query(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")})
        .startsWith(QStringLiteral("_NET_WM_ICON(CARDINAL)"));
  }

 private:
  QString Query(const QString& tool, QStringList arguments) const {
    QProcess query;
    arguments << QStringLiteral("-display") << name_;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    query.setProcessEnvironment(environment);
    query.start(tool, arguments);
    query.waitForFinished(-1);
    return QString::fromUtf8(query.readAllStandardOutput());
  }

  QProcess server_;
  QByteArray buffer_;
  QString name_;
};

// The real program without its database shows its window and the start-up message: under X
// both titles are the program's words alone (no application name appended), and both windows
// carry the program's icon.
TEST(RealProgramUnderX, TitlesAreBareAndTheWindowsHaveTheIcon) {
  const VirtualDisplay display;
  ASSERT_FALSE(display.name().isEmpty()) << "needs Xvfb (scripts/setup.sh installs xvfb)";
  TempDir folder;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display.name());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // No user's data folder either: the program finds no database anywhere.
  environment.insert(QStringLiteral("XDG_DATA_HOME"),
                     QString::fromStdString((folder.path() / "data").string()));
  program.setProcessEnvironment(environment);
  program.start(QString::fromStdString(PlaceProgram(folder.path()).string()), {});
  ASSERT_TRUE(program.waitForStarted(-1));

  std::map<QString, QString> names;
  const auto windowNamed = [&](const QString& title, bool exactly = true) {
    for (const auto& [id, name] : names) {
      if (exactly ? name == title : name.startsWith(title)) return id;
    }
    return QString();
  };
  ASSERT_TRUE(PollUntil([&] {
    names = display.TopLevelNames();
    return !windowNamed(QStringLiteral("設定エラー"), false).isEmpty() ||
           program.state() == QProcess::NotRunning;
  }));
  const QString mainWindow = windowNamed(Unizelvino::kProgramTitle);
  const QString message = windowNamed(QStringLiteral("設定エラー"));
  EXPECT_FALSE(mainWindow.isEmpty());
  ASSERT_FALSE(message.isEmpty());
  for (const auto& [id, name] : names) {
    EXPECT_FALSE(name.contains(QStringLiteral(" — "))) << name.toStdString();
  }
  EXPECT_TRUE(display.HasIcon(mainWindow));
  EXPECT_TRUE(display.HasIcon(message));
  StopProgram(program);
}

}  // namespace
}  // namespace zlv::test
