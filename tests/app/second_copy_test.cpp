// A second window on the same program folder ends at once with exit code 1 and shows nothing
// when the user's own window answers its knock, however either copy was started: the folder
// lock depends on no environment variable. Anything else holding the folder is named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "common/folder_lock.h"
#include "locking_process.h"
#include "program_process.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

// Starts the program and returns what it said on stderr up to what to do: it is then showing the
// same words in a message box, and is left running for the test to stop.
std::string FirstWords(QProcess& program, const QString& path) {
  const std::string end = "ください。\n";
  program.start(path, {});
  std::string said;
  PollUntil([&] {
    program.waitForReadyRead(20);
    said += program.readAllStandardError().toStdString();
    return said.find(end) != std::string::npos || program.state() == QProcess::NotRunning;
  });
  const std::size_t found = said.find(end);
  return found == std::string::npos ? said : said.substr(0, found + end.size());
}

// Whatever holds the folder but the user's own answering window is named, with what to do, in a
// message box (and on stderr, for a start without a display).
TEST(SecondCopy, AnyOtherHolderIsNamedInAMessage) {
  TempDir folder;
  std::filesystem::create_directories(folder.path() / "db");
  std::filesystem::copy_file(BuiltReferenceDb(), folder.path() / "db/zlv_data.db");
  const QString program = QString::fromStdString(PlaceProgram(folder.path()).string());
  const std::string inUse = "zelvino: プログラムフォルダ " + folder.path().string() + " は";
  const std::string pid = "PID " + std::to_string(getpid()) + "）が使用中です。";
  {
    // A window that holds the folder but does not answer the knock (stuck, or still starting).
    const zlv::FolderLock silent(folder.path(), zlv::LockHolder::kWindow);
    ASSERT_EQ(silent.state(), zlv::FolderLock::State::kHeld);
    QProcess second;
    EXPECT_EQ(FirstWords(second, program),
              inUse + "別のプログラム（ウィンドウ、" + pid +
                  "そのウィンドウが応答しません。\nそのウィンドウを閉じてから（応答しなければ終了"
                  "させてから）起動してください。\n");
    EXPECT_EQ(second.state(), QProcess::Running);  // the message box is up
    StopProgram(second);
  }
  {
    const zlv::FolderLock run(folder.path(), zlv::LockHolder::kCommandLine);
    ASSERT_EQ(run.state(), zlv::FolderLock::State::kHeld);
    QProcess second;
    EXPECT_EQ(FirstWords(second, program), inUse + "別のプログラム（zelvino-cli、" + pid +
                                               "\nその処理が終わってから起動してください。\n");
    EXPECT_EQ(second.state(), QProcess::Running);
    StopProgram(second);
  }
  if (!CanBecomeAnotherUser()) GTEST_SKIP() << "needs root to become another user";
  // A folder open to others (a portable copy on a shared disk), locked by another user.
  for (const std::filesystem::path& each : {folder.path(), folder.path() / "db"})
    std::filesystem::permissions(each, std::filesystem::perms(0755));
  const LockingProcess holder(folder.path() / "db", kNobody);
  ASSERT_TRUE(holder.Locked());
  QProcess second;
  EXPECT_EQ(FirstWords(second, program),
            inUse + "別のユーザー（uid 65534）のプログラム（PID " + std::to_string(holder.pid()) +
                "）が使用中です。\nその処理が終わってから起動するか、自分だけが使えるフォルダーに"
                "プログラムを置いて起動してください。\n");
  EXPECT_EQ(second.state(), QProcess::Running);
  StopProgram(second);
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
