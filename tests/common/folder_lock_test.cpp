#include "common/folder_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

using zlv::FolderLock;
using zlv::LockHolder;

// The lock is one per folder, says who holds it, and goes with its holder.
TEST(FolderLockTest, OneProgramPerFolderAndTheHolderIsNamed) {
  zlv::test::TempDir home;
  std::filesystem::create_directories(home / "db");
  {
    const FolderLock window(home.path(), LockHolder::kWindow);
    ASSERT_EQ(window.state(), FolderLock::State::kHeld);
    const FolderLock second(home.path(), LockHolder::kCommandLine);
    EXPECT_EQ(second.state(), FolderLock::State::kInUse);
    EXPECT_EQ(second.holder(), LockHolder::kWindow);
    EXPECT_EQ(second.holderPid(), getpid());
  }
  const FolderLock cli(home.path(), LockHolder::kCommandLine);
  EXPECT_EQ(cli.state(), FolderLock::State::kHeld);
  EXPECT_EQ(FolderLock(home.path(), LockHolder::kWindow).holder(), LockHolder::kCommandLine);

  zlv::test::TempDir other;  // another folder: its own lock
  std::filesystem::create_directories(other / "db");
  EXPECT_EQ(FolderLock(other.path(), LockHolder::kWindow).state(), FolderLock::State::kHeld);
}

TEST(FolderLockTest, AFolderWithoutDbHasNothingToLock) {
  zlv::test::TempDir home;
  EXPECT_EQ(FolderLock(home.path(), LockHolder::kWindow).state(), FolderLock::State::kNoFolder);
  EXPECT_FALSE(std::filesystem::exists(home / "db"));
}

}  // namespace
