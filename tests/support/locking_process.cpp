/*
 * Forks a child that takes an flock on a path, optionally as another user. Pipe told brings the
 * child's one-byte result back to the constructor. The parent keeps release's write end open while
 * the child reads until end of file, so the destructor's close lets the child exit and waitpid
 * reaps it.
 */
#include "locking_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zlv::test {

bool CanBecomeAnotherUser() { return ::geteuid() == 0; }

LockingProcess::LockingProcess(const std::filesystem::path& path, std::optional<uid_t> user) {
  int told[2];
  int release[2];
  if (::pipe2(told, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(told[0]);
    ::close(told[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only system calls from here: the test's threads did not come along.
    ::close(told[0]);
    ::close(release[1]);
    char result = '0';
    // The order is groups, then gid, then uid, because once the uid is no longer root the others
    // can no longer be changed.
    if (!user || (::setgroups(0, nullptr) == 0 && ::setresgid(*user, *user, *user) == 0 &&
                  ::setresuid(*user, *user, *user) == 0)) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) result = '1';
    }
    [[maybe_unused]] const ssize_t written = ::write(told[1], &result, 1);
    char byte;
    while (::read(release[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(told[1]);
  ::close(release[0]);
  release_ = release[1];
  char result = '0';
  // The parent has closed its copy of told[1], so a child that dies without writing makes this
  // read return 0 instead of blocking.
  locked_ = pid_ > 0 && ::read(told[0], &result, 1) == 1 && result == '1';
  ::close(told[0]);
}

LockingProcess::~LockingProcess() {
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace zlv::test
