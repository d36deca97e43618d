// One program per program folder: an exclusive advisory lock on db/zlv.lock, which the system
// drops when the holder dies, however it dies. The file names the holder's kind and process ID,
// so that a program that finds the folder in use can say by whom. No environment variable
// takes part: every way of starting a program on a folder meets the same lock.
#pragma once

#include <filesystem>
#include <string>

namespace zlv {

enum class LockHolder { kWindow, kCommandLine };

// db/zlv.lock under the program folder.
std::filesystem::path FolderLockPath(const std::filesystem::path& programFolder);

class FolderLock {
 public:
  enum class State {
    kHeld,             // this object holds the lock
    kNoFolder,         // the folder has no db/: nothing to lock
    kInUse,            // another program holds it (holder() says which)
    kUnavailable,      // the lock file could not be opened (message() says why)
  };

  // Tries once, without waiting.
  FolderLock(const std::filesystem::path& programFolder, LockHolder kind);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  // The holder when kInUse (the command line when the file does not say).
  LockHolder holder() const { return holder_; }
  long holderPid() const { return holderPid_; }
  const std::string& message() const { return message_; }

 private:
  int fd_ = -1;
  State state_ = State::kUnavailable;
  LockHolder holder_ = LockHolder::kCommandLine;
  long holderPid_ = 0;
  std::string message_;
};

}  // namespace zlv
