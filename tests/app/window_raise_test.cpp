// A second start on a program folder brings the window working on it forward and ends with
// exit code 1; the name the window listens on survives a window that was killed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/window_raise.h"
#include "foreign_listener.h"
#include "locking_process.h"
#include "program_process.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

constexpr char kRaisedLine[] = "zelvino: 別の起動を受けてウィンドウを前面に出しました\n";

namespace fs = std::filesystem;

// Whether a window answers on one of the folder's names; a bare connection is not a knock.
bool Listening(const fs::path& folder,
               const Unizelvino::RaisePlaces& places = Unizelvino::ProcessRaisePlaces()) {
  for (const QString& path : Unizelvino::RaiseSocketPaths(folder, places, false)) {
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(100);
    probe.abort();
    if (connected) return true;
  }
  return false;
}

QString SocketFile(const fs::path& folder) {
  const std::vector<QString> paths =
      Unizelvino::RaiseSocketPaths(folder, Unizelvino::ProcessRaisePlaces(), false);
  return paths.empty() ? QString() : paths.front();
}

void Chmod(const fs::path& path, unsigned mode) { fs::permissions(path, fs::perms(mode)); }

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
// folder; it lives in the runtime folder and in the user's private folder under /tmp.
TEST(WindowRaise, TheNameBelongsToTheFolderAndFitsASocketPath) {
  TempDir folder;
  const fs::path deep = folder.path() / std::string(200, 'x');
  fs::create_directories(deep);
  const Unizelvino::RaisePlaces places = Unizelvino::ProcessRaisePlaces();
  const std::vector<QString> paths = Unizelvino::RaiseSocketPaths(folder.path(), places, true);
  EXPECT_EQ(paths, Unizelvino::RaiseSocketPaths(deep / "..", places, false));
  EXPECT_NE(paths, Unizelvino::RaiseSocketPaths(deep, places, false));
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths[0].startsWith(QString::fromStdString(places.runtimeFolder.string()) + u'/'));
  EXPECT_TRUE(paths[1].startsWith(QStringLiteral("/tmp/zelvino-%1/").arg(geteuid())));
  for (const QString& path : Unizelvino::RaiseSocketPaths(deep, places, false))
    EXPECT_LT(path.toLocal8Bit().size(), 108);
}

// A place another user could make names in, or made first, is never used: the window listens and
// a second start knocks where the names are the user's alone, and the planted thing is left as
// it is. With no such place at all, the window says why and is unreachable, never deceived.
TEST(WindowRaise, APlaceNotTheUsersAloneIsRefused) {
  const bool root = CanBecomeAnotherUser();
  const auto theirs = [](const fs::path& p) {
    fs::create_directory(p);
    Chmod(p, 0700);
    ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
  };
  const auto open = [](const fs::path& p) {
    fs::create_directory(p);
    Chmod(p, 0777);
  };
  const auto link = [](const fs::path& p) {
    fs::create_directory(p.string() + ".real");
    Chmod(p.string() + ".real", 0700);
    fs::create_directory_symlink(p.string() + ".real", p);
  };
  const auto file = [](const fs::path& p) { WriteFile(p, "planted"); };
  const auto own = [](const fs::path& p) {
    fs::create_directory(p);
    Chmod(p, 0700);
  };
  const auto none = [](const fs::path&) {};
  const struct {
    const char* name;
    std::function<void(const fs::path&)> runtime;
    std::function<void(const fs::path&)> temporary;  // the private folder's name
    bool needsRoot;
    int usable;  // 0 none, 1 the runtime folder, 2 the private folder
  } cases[] = {
      {"runtime folder open to all", open, none, false, 2},
      {"runtime folder a link", link, none, false, 2},
      {"runtime folder another user's", theirs, none, true, 2},
      {"private folder another user's", own, theirs, true, 1},
      {"private folder a link", own, link, false, 1},
      {"private folder a file", own, file, false, 1},
      {"private folder open to all", own, open, false, 1},
      {"neither", open, theirs, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    TempDir dir;
    TempDir folder;
    const Unizelvino::RaisePlaces places{dir / "runtime", dir / "tmp"};
    fs::create_directory(places.sharedTemporary);
    const fs::path privateFolder =
        places.sharedTemporary / ("zelvino-" + std::to_string(geteuid()));
    c.runtime(places.runtimeFolder);
    c.temporary(privateFolder);
    const std::vector<QString> paths = Unizelvino::RaiseSocketPaths(folder.path(), places, true);
    QWidget window;
    window.showMinimized();
    Unizelvino::WindowRaiseListener listener(folder.path(), &window, places);
    const bool listening = listener.Listen();
    if (c.usable == 0) {
      EXPECT_TRUE(paths.empty());
      EXPECT_FALSE(listening);
      EXPECT_TRUE(listener.errorString().contains(QString::fromStdString(privateFolder.string())))
          << listener.errorString().toStdString();
      EXPECT_FALSE(Unizelvino::AskWindowToRaise(folder.path(), places));
      continue;
    }
    ASSERT_EQ(paths.size(), 1u);
    const fs::path usable = c.usable == 1 ? places.runtimeFolder : privateFolder;
    EXPECT_TRUE(paths[0].startsWith(QString::fromStdString(usable.string()) + u'/'));
    ASSERT_TRUE(listening) << listener.errorString().toStdString();
    ASSERT_TRUE(Unizelvino::AskWindowToRaise(folder.path(), places));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized(); }, 60000));
    // Nothing was made in what was planted.
    for (const fs::path& planted : {places.runtimeFolder, privateFolder}) {
      if (planted == usable || !fs::is_directory(planted)) continue;
      EXPECT_TRUE(fs::is_empty(planted)) << planted;
    }
  }
}

// A listener of another user's (here one that bound the name and then became uid 65534) never
// hears the knock, and the knock is not taken for an answer.
TEST(WindowRaise, AListenerOfAnotherUserGetsNoKnock) {
  if (!CanBecomeAnotherUser()) GTEST_SKIP() << "needs root to become another user";
  TempDir dir;
  TempDir folder;
  const Unizelvino::RaisePlaces places{dir / "runtime", dir / "tmp"};
  fs::create_directory(places.runtimeFolder);
  Chmod(places.runtimeFolder, 0700);
  fs::create_directory(places.sharedTemporary);
  const std::vector<QString> paths = Unizelvino::RaiseSocketPaths(folder.path(), places, false);
  ASSERT_EQ(paths.size(), 1u);
  ForeignListener listener(paths[0].toStdString(), kNobody);
  ASSERT_TRUE(listener.Listening());
  EXPECT_FALSE(Unizelvino::AskWindowToRaise(folder.path(), places));
  EXPECT_EQ(listener.BytesReceived(), 0);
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
    window.setProcessEnvironment(environment);
    window.start(program, {});
    ASSERT_TRUE(window.waitForStarted(-1));
    ASSERT_TRUE(PollUntil([&] {
      return Listening(folder.path(), places) || window.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
    windowErrors.clear();
  }

  // A second start: it ends with 1 and says nothing itself.
  void StartSecond() {
    QProcess second;
    second.setProcessEnvironment(environment);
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
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  Unizelvino::RaisePlaces places = Unizelvino::ProcessRaisePlaces();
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

// A runtime folder open to every user (where another user may have planted the name) is not
// used: the window listens in the user's private folder under /tmp, and a second start with the
// same runtime folder still brings it forward; what was planted is left as it is.
TEST_F(RealWindows, ARuntimeFolderOpenToOthersIsNotUsed) {
  TempDir runtime;
  Chmod(runtime.path(), 0777);
  const Unizelvino::RaisePlaces trusted{runtime.path(), "/tmp"};
  Chmod(runtime.path(), 0700);
  const std::vector<QString> names = Unizelvino::RaiseSocketPaths(folder.path(), trusted, false);
  Chmod(runtime.path(), 0777);
  ASSERT_EQ(names.size(), 2u);
  WriteFile(names[0].toStdString(), "planted");
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path()));
  places.runtimeFolder = runtime.path();

  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ASSERT_NO_FATAL_FAILURE(StartSecond());
  EXPECT_TRUE(WindowSays(kRaisedLine)) << windowErrors;
  EXPECT_EQ(ReadFile(names[0].toStdString()), "planted");
}

}  // namespace
}  // namespace zlv::test
