// A local socket listener of another user's at a given path: a child process that binds the
// name (while it still may), becomes that user and listens, as a hostile user's program that got
// hold of the name would. Afterwards it tells how many bytes anyone sent it.
#pragma once

#include <sys/types.h>

#include <string>

namespace zlv::test {

class ForeignListener {
 public:
  ForeignListener(const std::string& path, uid_t user);
  ~ForeignListener();
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  bool Listening() const { return listening_; }
  // Ends the listener: the bytes it read from every connection made to it; -1 when unknown.
  long BytesReceived();

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int result_ = -1;
  bool listening_ = false;
};

}  // namespace zlv::test
