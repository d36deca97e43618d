#include "common/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::FolderLock;
using zlv::LockHolder;
using zlv::ProgramFolder;
using zlv::test::ReadFile;
using zlv::test::TempDir;
using zlv::test::WriteFile;

// The holder's note as the program writes it.
std::string NoteOf(const char* kind) {
  return std::string(kind) + " " + std::to_string(getpid()) + "\n";
}

// A file system that will not lock a folder: flock answers with this error.
int refusal = 0;
int RefuseFolders(int, int) {
  errno = refusal;
  return -1;
}

// The lock is one per folder, says who holds it, and goes with its holder.
TEST(FolderLockTest, OneProgramPerFolderAndTheHolderIsNamed) {
  TempDir home;
  fs::create_directories(home / "db");
  {
    const FolderLock window(home.path(), LockHolder::kWindow);
    ASSERT_EQ(window.state(), FolderLock::State::kHeld);
    EXPECT_FALSE(window.fallback());
    EXPECT_EQ(window.fallbackNotice(), "");
    const FolderLock second(home.path(), LockHolder::kCommandLine);
    EXPECT_EQ(second.state(), FolderLock::State::kInUse);
    EXPECT_EQ(second.holder(), LockHolder::kWindow);
    EXPECT_EQ(second.holderPid(), getpid());
  }
  const FolderLock cli(home.path(), LockHolder::kCommandLine);
  EXPECT_EQ(cli.state(), FolderLock::State::kHeld);
  EXPECT_EQ(ReadFile(home / "db" / "zlv.lock"), NoteOf("zelvino-cli"));
  EXPECT_EQ(FolderLock(home.path(), LockHolder::kWindow).holder(), LockHolder::kCommandLine);

  TempDir other;  // another folder: its own lock
  fs::create_directories(other / "db");
  EXPECT_EQ(FolderLock(other.path(), LockHolder::kWindow).state(), FolderLock::State::kHeld);
}

TEST(FolderLockTest, AFolderWithoutDbHasNothingToLock) {
  TempDir home;
  EXPECT_EQ(FolderLock(home.path(), LockHolder::kWindow).state(), FolderLock::State::kNoFolder);
  EXPECT_FALSE(fs::exists(home / "db"));
  WriteFile(home / "db", "not a folder");
  EXPECT_EQ(FolderLock(home.path(), LockHolder::kWindow).state(), FolderLock::State::kNoFolder);
}

// The folder is what is locked: whatever becomes of the note while the lock is held, a second
// program still finds the folder in use, and never waits on what stands in the note's place.
TEST(FolderLockTest, TheLockOutlivesWhateverIsDoneToTheNote) {
  const struct {
    const char* done;
    std::function<void(const fs::path&)> doIt;
    LockHolder holder;
    long pid;
  } cases[] = {
      {"deleted", [](const fs::path& note) { fs::remove(note); }, LockHolder::kCommandLine, 0},
      {"replaced by an empty file",
       [](const fs::path& note) {
         fs::remove(note);
         WriteFile(note, "");
       },
       LockHolder::kCommandLine, 0},
      {"rewritten by someone",
       [](const fs::path& note) {
         fs::remove(note);
         WriteFile(note, "window 999\n");
       },
       LockHolder::kWindow, 999},
      {"replaced by a FIFO",
       [](const fs::path& note) {
         fs::remove(note);
         ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0);
       },
       LockHolder::kCommandLine, 0},
      {"replaced by a dangling link",
       [](const fs::path& note) {
         fs::remove(note);
         fs::create_symlink(note.parent_path() / "nowhere", note);
       },
       LockHolder::kCommandLine, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.done);
    TempDir home;
    fs::create_directories(home / "db");
    const FolderLock window(home.path(), LockHolder::kWindow);
    ASSERT_EQ(window.state(), FolderLock::State::kHeld);
    ASSERT_EQ(ReadFile(home / "db" / "zlv.lock"), NoteOf("window"));
    c.doIt(home / "db" / "zlv.lock");
    for (const LockHolder kind : {LockHolder::kCommandLine, LockHolder::kWindow}) {
      const FolderLock second(home.path(), kind);
      EXPECT_EQ(second.state(), FolderLock::State::kInUse);
      EXPECT_EQ(second.holder(), c.holder);
      EXPECT_EQ(second.holderPid(), c.pid);
    }
    EXPECT_FALSE(fs::exists(home / "db" / "nowhere"));
  }
}

// Whatever stands at the note's name is replaced, never written through: the user's file a
// link or a second name leads to keeps every byte. A note that cannot be written is left out.
TEST(FolderLockTest, TheNoteIsNeverWrittenThroughALink) {
  const std::string userBytes(16000, 'u');
  const struct {
    const char* note;
    std::function<void(const fs::path& note, const fs::path& user)> make;
    std::string noteAfter;
  } cases[] = {
      {"a link to the user's file",
       [](const fs::path& note, const fs::path& user) { fs::create_symlink(user, note); },
       NoteOf("window")},
      {"a second name of the user's file",
       [](const fs::path& note, const fs::path& user) { fs::create_hard_link(user, note); },
       NoteOf("window")},
      {"a folder", [](const fs::path& note, const fs::path&) { fs::create_directories(note); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    TempDir home;
    fs::create_directories(home / "db");
    WriteFile(home / "user.txt", userBytes);
    c.make(home / "db" / "zlv.lock", home / "user.txt");
    {
      const FolderLock window(home.path(), LockHolder::kWindow);
      ASSERT_EQ(window.state(), FolderLock::State::kHeld);
      EXPECT_EQ(ReadFile(home / "user.txt"), userBytes);
      EXPECT_EQ(ReadFile(home / "db" / "zlv.lock"), c.noteAfter);
      const FolderLock second(home.path(), LockHolder::kCommandLine);
      EXPECT_EQ(second.state(), FolderLock::State::kInUse);
    }
    EXPECT_EQ(FolderLock(home.path(), LockHolder::kCommandLine).state(), FolderLock::State::kHeld);
    EXPECT_EQ(ReadFile(home / "user.txt"), userBytes);
    // No scratch name of the note is left beside it.
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "db")) {
      left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<fs::path>{"zlv.lock"});
  }
}

// Where the folder cannot be locked the note is, on the errors that mean "not here"; any other
// error is reported.
TEST(FolderLockTest, WhereAFolderCannotBeLockedTheNoteIsLocked) {
  for (const int error : {EBADF, ENOLCK, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE(std::strerror(error));
    refusal = error;
    TempDir home;
    fs::create_directories(home / "db");
    const ProgramFolder folder(home.path());
    {
      const FolderLock window(folder, LockHolder::kWindow, RefuseFolders);
      ASSERT_EQ(window.state(), FolderLock::State::kHeld);
      EXPECT_TRUE(window.fallback());
      EXPECT_NE(window.fallbackNotice().find((home / "db" / "zlv.lock").string()),
                std::string::npos)
          << window.fallbackNotice();
      EXPECT_EQ(ReadFile(home / "db" / "zlv.lock"), NoteOf("window"));
      const FolderLock second(folder, LockHolder::kCommandLine, RefuseFolders);
      EXPECT_EQ(second.state(), FolderLock::State::kInUse);
      EXPECT_EQ(second.holder(), LockHolder::kWindow);
      EXPECT_EQ(second.holderPid(), getpid());
    }
    const FolderLock cli(folder, LockHolder::kCommandLine, RefuseFolders);
    EXPECT_EQ(cli.state(), FolderLock::State::kHeld);
    EXPECT_EQ(ReadFile(home / "db" / "zlv.lock"), NoteOf("zelvino-cli"));
  }

  refusal = EIO;
  TempDir home;
  fs::create_directories(home / "db");
  const FolderLock broken(ProgramFolder(home.path()), LockHolder::kWindow, RefuseFolders);
  EXPECT_EQ(broken.state(), FolderLock::State::kUnavailable);
  EXPECT_EQ(broken.message(), (home / "db").string() + ": " + std::strerror(EIO));
  EXPECT_FALSE(fs::exists(home / "db" / "zlv.lock"));
}

// Locking the note itself means writing to it: one that is a link or has a second name is not
// used, and the file behind it keeps every byte.
TEST(FolderLockTest, TheLockedNoteMustBeAFileOfItsOwn) {
  refusal = EOPNOTSUPP;
  const std::string userBytes(16000, 'u');
  for (const bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "hard link" : "symlink");
    TempDir home;
    fs::create_directories(home / "db");
    WriteFile(home / "user.txt", userBytes);
    if (hardLink) {
      fs::create_hard_link(home / "user.txt", home / "db" / "zlv.lock");
    } else {
      fs::create_symlink(home / "user.txt", home / "db" / "zlv.lock");
    }
    const FolderLock window(ProgramFolder(home.path()), LockHolder::kWindow, RefuseFolders);
    EXPECT_EQ(window.state(), FolderLock::State::kUnavailable);
    EXPECT_NE(window.message().find((home / "db" / "zlv.lock").string()), std::string::npos)
        << window.message();
    EXPECT_EQ(ReadFile(home / "user.txt"), userBytes);
  }
}

// db/ reached through a link is not the program folder's own: it is not locked, and nothing is
// written into the folder the link points at.
// A db/ linked to a folder elsewhere is locked as that folder, whichever way it is reached.
TEST(FolderLockTest, ADbFolderThatIsALinkIsLockedAsTheFolderItLeadsTo) {
  TempDir home;
  TempDir other;
  fs::create_directories(home / "elsewhere");
  fs::create_directory_symlink(home / "elsewhere", home / "db");
  fs::create_directory_symlink(home / "elsewhere", other / "db");
  const FolderLock window(home.path(), LockHolder::kWindow);
  EXPECT_EQ(window.state(), FolderLock::State::kHeld);
  EXPECT_EQ(FolderLock(other.path(), LockHolder::kCommandLine).state(), FolderLock::State::kInUse);
}

}  // namespace
