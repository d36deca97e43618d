// A full disk on cue: while it lives, no file of the process may grow past the given size
// (a write beyond it fails with EFBIG instead of raising SIGXFSZ). Mind that this holds for
// every file the process writes, the database too.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace zlv::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  sighandler_t previousHandler_ = SIG_DFL;
};

}  // namespace zlv::test
