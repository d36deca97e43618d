/*
 * Forks a child that binds the socket path, takes on the given user and listens, with two pipes
 * between them. The child reports readiness on one pipe, waits until the parent closes the other,
 * then drains the queued connections and reports the byte total.
 */
#include "foreign_listener.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace zlv::test {

ForeignListener::ForeignListener(const std::string& path, uid_t user) {
  int told[2];
  int release[2];
  if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only system calls from here: the test's threads did not come along.
    ::close(told[0]);
    ::close(release[1]);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one short of the field, so the zero-filled address keeps its terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    long ready = 0;
    // Binding comes before the change of identity, while the child still has the test's rights to
    // the path.
    if (server >= 0 && ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
        ::setresuid(user, user, user) == 0 && ::listen(server, 16) == 0) {
      ready = 1;
    }
    [[maybe_unused]] ssize_t n = ::write(told[1], &ready, sizeof ready);
    char byte;
    // Returns only at end of file, when the parent closes its end in BytesReceived or the
    // destructor.
    while (::read(release[0], &byte, 1) > 0) {
    }
    long received = 0;
    // Non-blocking, accept4 fails once no connection is queued, which ends the loop.
    if (ready == 1 && ::fcntl(server, F_SETFL, O_NONBLOCK) == 0) {
      int connection;
      while ((connection = ::accept4(server, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
        char buffer[256];
        ssize_t got;
        while ((got = ::read(connection, buffer, sizeof buffer)) > 0) received += got;
        ::close(connection);
      }
    }
    n = ::write(told[1], &received, sizeof received);
    ::_exit(0);
  }
  ::close(told[1]);
  ::close(release[0]);
  release_ = release[1];
  result_ = told[0];
  long ready = 0;
  listening_ = pid_ > 0 && ::read(result_, &ready, sizeof ready) == sizeof ready && ready == 1;
}

long ForeignListener::BytesReceived() {
  if (release_ < 0) return -1;
  ::close(release_);
  release_ = -1;
  long received = -1;
  if (::read(result_, &received, sizeof received) != sizeof received) received = -1;
  return received;
}

ForeignListener::~ForeignListener() {
  if (release_ >= 0) ::close(release_);
  if (result_ >= 0) ::close(result_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace zlv::test
