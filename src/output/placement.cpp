/*
 * Put records both paths and whether it exchanged or renamed. Keep or Undo acts on that and resets
 * to kNone, so a second call does nothing.
 */
#include "output/placement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace zlv {

int Placement::Put(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  temporary_ = temporary;
  target_ = target;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    how_ = How::kExchanged;
    return 0;
  }
  // ENOENT: nothing at the target to keep; EINVAL, ENOSYS: the file system cannot exchange.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return errno;
  if (::rename(temporary.c_str(), target.c_str()) != 0) return errno;
  how_ = How::kRenamed;
  return 0;
}

void Placement::Keep() {
  // After an exchange the old file sits under the temporary name, and removing it makes the swap
  // final; a plain rename leaves nothing to remove.
  if (how_ == How::kExchanged) ::unlink(temporary_.c_str());
  how_ = How::kNone;
}

void Placement::Undo() {
  if (how_ == How::kExchanged) {
    ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
  } else if (how_ == How::kRenamed) {
    ::rename(target_.c_str(), temporary_.c_str());
  }
  how_ = How::kNone;
}

}  // namespace zlv
