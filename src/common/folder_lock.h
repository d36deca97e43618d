// One program per program folder: an exclusive advisory lock on the db/ folder itself, which the
// system drops when the holder dies, however it dies, and which no deleting or replacing of a
// file inside can break. db/zlv.lock is only a note naming the holder's kind and process ID, so
// that a program that finds the folder in use can say by whom; it is never written through a
// link. Where the file system refuses to lock a folder, the note itself is locked instead. No
// environment variable takes part: every way of starting a program on a folder meets the same
// lock.
#pragma once

#include <filesystem>
#include <string>

#include "common/program_files.h"

namespace zlv {

enum class LockHolder { kWindow, kCommandLine };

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
  // The holder when kInUse (the command line when the note does not say).
  LockHolder holder() const { return holder_; }
  long holderPid() const { return holderPid_; }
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
  void ReadNote(int noteFd);
  void WriteNote(int folderFd) const;

  ProgramFolder folder_;
  LockHolder kind_;
  int fd_ = -1;
  State state_ = State::kUnavailable;
  LockHolder holder_ = LockHolder::kCommandLine;
  long holderPid_ = 0;
  bool fallback_ = false;
  std::string message_;
};

}  // namespace zlv
