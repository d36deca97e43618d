// A program holding an flock on a path, as `flock PATH sleep 60` would: a child process that
// locks the path and waits until the test lets it go. It may first become another user (the
// tests run as root; uid 65534 is the usual "nobody"), to play a second local user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace zlv::test {

inline constexpr uid_t kNobody = 65534;

// Whether this process may become another user; tests that need one skip otherwise.
bool CanBecomeAnotherUser();

class LockingProcess {
 public:
  // Locks path (a folder or a file) in a child that is user `user` (this one when not given).
  LockingProcess(const std::filesystem::path& path, std::optional<uid_t> user = std::nullopt);
  ~LockingProcess();
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

  // The child holds the lock (false: it could not open or lock the path).
  bool Locked() const { return locked_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closed to let the child end
  bool locked_ = false;
};

}  // namespace zlv::test
