// A second start on a program folder brings the window working on it forward and ends with
// exit code 1; the name the window listens on survives a window that was killed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>

#include "app/window_raise.h"
#include "program_process.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

constexpr char kRaisedLine[] = "zelvino: 別の起動を受けてウィンドウを前面に出しました\n";

// Whether a window answers on the folder's name; a bare connection is not a knock.
bool Listening(const std::filesystem::path& folder) {
  QLocalSocket probe;
  probe.connectToServer(Unizelvino::WindowRaiseName(folder));
  const bool connected = probe.waitForConnected(100);
  probe.abort();
  return connected;
}

QString SocketFile(const std::filesystem::path& folder) {
  const QString name = Unizelvino::WindowRaiseName(folder);
  return QDir::isAbsolutePath(name) ? name : QDir::tempPath() + u'/' + name;
}

TEST(WindowRaise, AKnockUnhidesAndUnminimisesTheWindowOfItsFolderOnly) {
  const struct {
    const char* name;
    void (*put)(QWidget&);
  } cases[] = {{"minimised", [](QWidget& w) { w.showMinimized(); }},
               {"hidden", [](QWidget& w) { w.hide(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    TempDir otherFolder;
    QWidget window;
    window.show();
    c.put(window);
    ASSERT_TRUE(!window.isVisible() || window.isMinimized());
    Unizelvino::WindowRaiseListener listener(folder.path(), &window);
    ASSERT_TRUE(listener.Listen()) << listener.errorString().toStdString();

    EXPECT_FALSE(Unizelvino::AskWindowToRaise(otherFolder.path()));
    ASSERT_TRUE(Unizelvino::AskWindowToRaise(folder.path()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 60000));
  }
}

// The name is the folder's, however the folder is written, and fits a socket path for any
// folder.
TEST(WindowRaise, TheNameBelongsToTheFolderAndFitsASocketPath) {
  TempDir folder;
  const std::filesystem::path deep = folder.path() / std::string(200, 'x');
  std::filesystem::create_directories(deep);
  EXPECT_EQ(Unizelvino::WindowRaiseName(folder.path()), Unizelvino::WindowRaiseName(deep / ".."));
  EXPECT_NE(Unizelvino::WindowRaiseName(folder.path()), Unizelvino::WindowRaiseName(deep));
  EXPECT_LT(SocketFile(deep).toLocal8Bit().size(), 108);
}

class RealWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder.path() / "db");
    std::filesystem::copy_file(BuiltReferenceDb(), folder.path() / "db/zlv_data.db");
    program = QString::fromStdString(PlaceProgram(folder.path()).string());
  }

  void TearDown() override { StopProgram(window); }

  // Starts the window and waits until a second start could reach it.
  void StartWindow() {
    window.start(program, {});
    ASSERT_TRUE(window.waitForStarted(-1));
    ASSERT_TRUE(PollUntil(
        [&] { return Listening(folder.path()) || window.state() == QProcess::NotRunning; }));
    ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
    windowErrors.clear();
  }

  // A second start: it ends with 1 and says nothing itself.
  void StartSecond() {
    QProcess second;
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(-1));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
  }

  bool WindowSays(const std::string& line) {
    return PollUntil([&] {
             window.waitForReadyRead(20);
             windowErrors += window.readAllStandardError().toStdString();
             return windowErrors.find(line) != std::string::npos ||
                    window.state() == QProcess::NotRunning;
           }) &&
           windowErrors.find(line) != std::string::npos;
  }

  TempDir folder;
  QString program;
  QProcess window;
  std::string windowErrors;
};

TEST_F(RealWindows, ASecondStartEndsWithOneAndTheWindowComesForward) {
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ASSERT_NO_FATAL_FAILURE(StartSecond());
  EXPECT_TRUE(WindowSays(kRaisedLine)) << windowErrors;
  EXPECT_EQ(window.state(), QProcess::Running);
}

TEST_F(RealWindows, TheNameLeftByAKilledWindowIsTakenByTheNext) {
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  StopProgram(window);
  ASSERT_TRUE(QFileInfo::exists(SocketFile(folder.path())));  // left behind, nobody on it
  ASSERT_FALSE(Listening(folder.path()));

  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ASSERT_NO_FATAL_FAILURE(StartSecond());
  EXPECT_TRUE(WindowSays(kRaisedLine)) << windowErrors;
}

}  // namespace
}  // namespace zlv::test
