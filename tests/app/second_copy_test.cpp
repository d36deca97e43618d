// A second window on the same program folder ends at once with exit code 1 and shows nothing.
#include <gtest/gtest.h>
#include <QProcess>

#include <filesystem>

#include "common/folder_lock.h"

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

}  // namespace
