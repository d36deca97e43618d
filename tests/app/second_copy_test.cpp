// A second window on the same program folder ends at once with exit code 1 and shows nothing,
// however either copy was started: the folder lock depends on no environment variable.
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "common/folder_lock.h"
#include "program_process.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

TEST(SecondCopy, ASecondWindowOnTheFolderExitsWithOneAndShowsNothing) {
  const std::filesystem::path folder = std::filesystem::path(ZELVINO_EXE).parent_path();
  const zlv::FolderLock first(folder, zlv::LockHolder::kWindow);
  ASSERT_EQ(first.state(), zlv::FolderLock::State::kHeld);

  QProcess second;
  second.start(QStringLiteral(ZELVINO_EXE), {});
  ASSERT_TRUE(second.waitForFinished(-1));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(second.readAllStandardError().isEmpty());
}

// Two real windows, one started with a runtime folder and one without (as from cron, sudo -u
// or some ssh sessions), in both orders.
TEST(SecondCopy, TheLockHoldsWhetherOrNotARuntimeFolderIsSet) {
  const QProcessEnvironment withRuntime = QProcessEnvironment::systemEnvironment();
  ASSERT_TRUE(withRuntime.contains(QStringLiteral("XDG_RUNTIME_DIR")));
  QProcessEnvironment withoutRuntime = withRuntime;
  withoutRuntime.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  const struct {
    const char* order;
    QProcessEnvironment first;
    QProcessEnvironment second;
  } cases[] = {{"first with, second without", withRuntime, withoutRuntime},
               {"first without, second with", withoutRuntime, withRuntime}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    TempDir folder;
    std::filesystem::create_directories(folder.path() / "db");
    std::filesystem::copy_file(BuiltReferenceDb(), folder.path() / "db/zlv_data.db");
    const QString program = QString::fromStdString(PlaceProgram(folder.path()).string());

    QProcess first;
    first.setProcessEnvironment(c.first);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(-1));
    const std::string holder = "window " + std::to_string(first.processId()) + "\n";
    ASSERT_TRUE(PollUntil([&] {
      return ReadFile(FolderLockPath(folder.path())) == holder ||
             first.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(c.second);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(-1));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
    StopProgram(first);
  }
}

}  // namespace
}  // namespace zlv::test
