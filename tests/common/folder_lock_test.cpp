#include "common/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "common/lock_holder.h"
#include "locking_process.h"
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
// program still finds the folder in use, and never waits on what stands in the note's place. The
// holder is then the process the system names, no longer the window the note claimed.
TEST(FolderLockTest, TheLockOutlivesWhateverIsDoneToTheNote) {
  const struct {
    const char* done;
    std::function<void(const fs::path&)> doIt;
  } cases[] = {
      {"deleted", [](const fs::path& note) { fs::remove(note); }},
      {"replaced by an empty file",
       [](const fs::path& note) {
         fs::remove(note);
         WriteFile(note, "");
       }},
      {"rewritten by someone",
       [](const fs::path& note) {
         fs::remove(note);
         WriteFile(note, "window 999\n");
       }},
      {"replaced by a FIFO",
       [](const fs::path& note) {
         fs::remove(note);
         ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0);
       }},
      {"replaced by a dangling link",
       [](const fs::path& note) {
         fs::remove(note);
         fs::create_symlink(note.parent_path() / "nowhere", note);
       }},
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
      EXPECT_EQ(second.holder(), LockHolder::kUnknown);
      EXPECT_EQ(second.holderPid(), getpid());
      EXPECT_FALSE(second.heldByAnotherUser());
      EXPECT_EQ(second.holderText(), "別のプログラム（PID " + std::to_string(getpid()) + "）");
    }
    EXPECT_FALSE(fs::exists(home / "db" / "nowhere"));
  }
}

// The note names a running window or zelvino-cli only when the process it names is the one the
// system lists as holding the lock: a note left by a program that has ended, or naming a process
// that is something else now, is not taken for a running program of ours.
TEST(FolderLockTest, ANoteIsBelievedOnlyForTheProcessThatHoldsTheLock) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const struct {
    const char* note;
    std::function<std::string(pid_t holder)> text;
    LockHolder expected;
    const char* words;  // the holder in words, before its PID
  } cases[] = {
      {"none", [](pid_t) { return std::string(); }, LockHolder::kUnknown, "別のプログラム（"},
      {"of a window that has ended",
       [ended](pid_t) { return "window " + std::to_string(ended) + "\n"; }, LockHolder::kUnknown,
       "別のプログラム（"},
      {"of a process that is another program now",
       [](pid_t) { return "zelvino-cli " + std::to_string(getppid()) + "\n"; },
       LockHolder::kUnknown, "別のプログラム（"},
      {"of the holder itself",
       [](pid_t holder) { return "window " + std::to_string(holder) + "\n"; }, LockHolder::kWindow,
       "別のプログラム（ウィンドウ、"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    TempDir home;
    fs::create_directories(home / "db");
    const zlv::test::LockingProcess holder(home / "db");
    ASSERT_TRUE(holder.Locked());
    const std::string note = c.text(holder.pid());
    if (!note.empty()) WriteFile(home / "db" / "zlv.lock", note);
    const FolderLock second(home.path(), LockHolder::kWindow);
    EXPECT_EQ(second.state(), FolderLock::State::kInUse);
    EXPECT_EQ(second.holder(), c.expected);
    EXPECT_EQ(second.holderPid(), holder.pid());
    EXPECT_EQ(second.holderUid(), std::optional<uid_t>(geteuid()));
    EXPECT_FALSE(second.heldByAnotherUser());
    EXPECT_EQ(second.holderText(), c.words + ("PID " + std::to_string(holder.pid()) + "）"));
  }
}

// `flock DIR sleep` whose flock has ended: the kernel still lists the ended process as the locker
// while the child holds the lock on. Nobody is named, neither that process nor its note.
TEST(FolderLockTest, ALockerThatHasEndedIsNotNamed) {
  TempDir home;
  fs::create_directories(home / "db");
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  const pid_t locker = fork();
  if (locker == 0) {
    const int fd = open((home / "db").c_str(), O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
    if (fork() == 0) {
      close(release[1]);
      char byte;
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    _exit(0);
  }
  close(release[0]);
  int status = 0;
  ASSERT_EQ(waitpid(locker, &status, 0), locker);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  WriteFile(home / "db" / "zlv.lock", "zelvino-cli " + std::to_string(locker) + "\n");
  const FolderLock second(home.path(), LockHolder::kWindow);
  EXPECT_EQ(second.state(), FolderLock::State::kInUse);
  EXPECT_EQ(second.holder(), LockHolder::kUnknown);
  EXPECT_EQ(second.holderPid(), 0);
  EXPECT_FALSE(second.heldByAnotherUser());
  EXPECT_EQ(second.holderText(), "別のプログラム");
  close(release[1]);
}

// Another local user holding a folder that is open to others (a shared --home folder) is named as
// such, whatever the note says.
TEST(FolderLockTest, ALockOfAnotherUserIsNamedAsSuch) {
  if (!zlv::test::CanBecomeAnotherUser()) GTEST_SKIP() << "needs root to become another user";
  TempDir home;
  fs::create_directories(home / "db");
  for (const fs::path& folder : {home.path(), home / "db"})
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  WriteFile(home / "db" / "zlv.lock", NoteOf("window"));  // a window of ours, long gone
  const zlv::test::LockingProcess holder(home / "db", zlv::test::kNobody);
  ASSERT_TRUE(holder.Locked());
  const FolderLock second(home.path(), LockHolder::kCommandLine);
  EXPECT_EQ(second.state(), FolderLock::State::kInUse);
  EXPECT_TRUE(second.heldByAnotherUser());
  EXPECT_EQ(second.holderUid(), std::optional<uid_t>(zlv::test::kNobody));
  EXPECT_EQ(second.holderPid(), holder.pid());
  EXPECT_EQ(second.holder(), LockHolder::kUnknown);
  EXPECT_EQ(second.holderText(),
            "別のユーザー（uid 65534）のプログラム（PID " + std::to_string(holder.pid()) + "）");
}

// The kernel's list of locks: only granted flocks on the very file count.
TEST(FolderLockTest, TheHoldersAreReadFromTheKernelsListOfLocks) {
  const dev_t dev = makedev(0xfe, 0x01);
  const std::string locks =
      "1: FLOCK  ADVISORY  WRITE 6496 fe:01:1234 0 EOF\n"
      "1: -> FLOCK  ADVISORY  WRITE 6497 fe:01:1234 0 EOF\n"  // waiting, not holding
      "2: POSIX  ADVISORY  WRITE 700 fe:01:1234 0 EOF\n"      // a record lock, not ours
      "3: FLOCK  ADVISORY  WRITE 800 fe:02:1234 0 EOF\n"      // same inode, other device
      "4: FLOCK  ADVISORY  WRITE 900 fe:01:12345 0 EOF\n"     // other inode
      "5: FLOCK  ADVISORY  WRITE 0 fe:01:1234 0 EOF\n"        // holder not visible here
      "6: FLOCK  ADVISORY  WRITE x fe:01:1234 0 EOF\n"
      "7: FLOCK broken\n";
  EXPECT_EQ(zlv::FlockHolders(locks, dev, 1234), std::vector<long>{6496});
  EXPECT_EQ(zlv::FlockHolders(locks, dev, 1234, true), (std::vector<long>{6496, 800}));
  EXPECT_EQ(zlv::FlockHolders(locks, dev, 99), std::vector<long>{});
  EXPECT_EQ(zlv::FlockHolders("", dev, 1234), std::vector<long>{});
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
