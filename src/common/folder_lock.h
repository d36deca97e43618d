// One program per program folder: an exclusive advisory lock on the db/ folder itself, which the
// system drops when the holder dies, however it dies, and which no deleting or replacing of a
// file inside can break. db/zlv.lock is only a note naming the holder's kind and process ID, so
// that a program that finds the folder in use can say by whom (what the system says about the
// holder comes first: see lock_holder.h); it is never written through a link. Where the file system
// refuses to lock a folder, the note itself is locked instead. No environment variable takes part:
// every way of starting a program on a folder meets the same lock.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/lock_holder.h"
#include "common/program_files.h"

namespace zlv {

// db/zlv.lock under the program folder.
std::filesystem::path FolderLockPath(const std::filesystem::path& programFolder);

class FolderLock {
 public:
  enum class State {
    kHeld,         // this object holds the lock
    kNoFolder,     // the folder has no db/: nothing to lock
    kInUse,        // another program holds it (holder() says which)
    kUnavailable,  // the folder could not be locked (message() says why)
  };

  // flock(2), or a stand-in that fails the way some file systems do.
  using FlockCall = int (*)(int fd, int operation);

  // Tries once, without waiting. lockFolder locks the db/ folder's descriptor; only the tests
  // give anything but flock.
  FolderLock(const ProgramFolder& folder, LockHolder kind, FlockCall lockFolder = nullptr);
  FolderLock(const std::filesystem::path& programFolder, LockHolder kind);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  // The holder when kInUse: a window or zelvino-cli only when its note is the holder's own,
  // kUnknown otherwise (any other program, or one that could not be identified).
  LockHolder holder() const { return holder_.kind; }
  // The holding process, 0 when not known.
  long holderPid() const { return holder_.pid; }
  // The holder's user, when it could be read.
  std::optional<uid_t> holderUid() const { return holder_.uid; }
  bool heldByAnotherUser() const { return holder_.anotherUser; }
  // The holder in words for a message (UTF-8): "別のユーザー（uid 65534）のプログラム（PID 12）",
  // "別のプログラム（ウィンドウ、PID 12）", "別のプログラム（PID 12）", "別のプログラム".
  std::string holderText() const;
  // Why kUnavailable: the path and the system's reason.
  const std::string& message() const { return message_; }
  // Held (or found in use) through db/zlv.lock, because the file system would not lock the
  // folder: deleting that file then frees the folder.
  bool fallback() const { return fallback_; }
  // What a front end tells the user once when fallback() (UTF-8); empty otherwise.
  std::string fallbackNotice() const;

 private:
  void LockFolder(int folderFd, FlockCall lockFolder);
  void LockNote(int folderFd);
  void IdentifyHolder(int lockedFd, const LockNoteClaim& note);
  void WriteNote(int folderFd) const;

  ProgramFolder folder_;
  LockHolder kind_;
  int fd_ = -1;
  State state_ = State::kUnavailable;
  LockHolderIdentity holder_;
  bool fallback_ = false;
  std::string message_;
};

}  // namespace zlv
