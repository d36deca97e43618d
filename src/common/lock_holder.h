// Who holds a program folder's lock, as the system tells it rather than as a note claims it.
// The kernel lists every flock in /proc/locks with the process that took it and the device and
// inode of the locked file; that process's owner is read from /proc/PID/status. The holder's
// note (db/zlv.lock) only adds what kind of program it is, and only when the process it names is
// the one the kernel lists: a note left by a program that has ended, or rewritten by anyone, is
// not taken for a running program.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>
#include <vector>

namespace zlv {

enum class LockHolder { kWindow, kCommandLine, kUnknown };

// What a holder's note says: its kind and process ID.
struct LockNoteClaim {
  LockHolder kind = LockHolder::kUnknown;
  long pid = 0;
};

struct LockHolderIdentity {
  LockHolder kind = LockHolder::kUnknown;  // from the note, when the note is the holder's
  long pid = 0;                            // 0: not known
  std::optional<uid_t> uid;                // the holder's effective user, when it can be read
  bool anotherUser = false;                // a process of another user's (uid may be unknown)
};

// The processes holding an flock (granted, not waiting) on the file of device dev and inode ino,
// read from the text of /proc/locks. With anyDevice, the inode alone is matched: btrfs lists a
// subvolume's file under the file system's device, not the one stat gives.
std::vector<long> FlockHolders(std::string_view procLocks, dev_t dev, ino_t ino,
                               bool anyDevice = false);

// The effective user of a running process, from /proc/PID/status; none when it cannot be read.
std::optional<uid_t> ProcessUid(long pid);

// The holder of the flock on the file of dev and ino, whose note claims note.
LockHolderIdentity IdentifyLockHolder(dev_t dev, ino_t ino, const LockNoteClaim& note);

}  // namespace zlv
