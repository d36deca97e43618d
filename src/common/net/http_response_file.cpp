/*
 * Streams a response body into a part file beside the target through a 64 KiB buffer, enforcing a
 * byte cap, and renames it over the target only on Commit. Append opens the file lazily and counts
 * bytes against the cap before buffering. Any write or cap failure discards the part file, records
 * why in failure_ and latches unwritable_, so every later call fails at once. The destructor
 * discards whatever was not committed.
 */
#include "common/net/http_response_file.h"

#include "common/response_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace Unicommon::http_internal {
namespace {

// The body reaches the file in writes of this size: libcurl hands it over in pieces of a few
// kilobytes, and a write for each would cost more than the page's parsing.
constexpr size_t kBufferSize = 64 * 1024;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // nothing written and no error given: no room left
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ResponseFile::ResponseFile(std::filesystem::path target, long long maxBytes,
                           std::string limitSetting)
    : target_(std::move(target)),
      temp_(zlv::PartFileOf(target_)),
      maxBytes_(maxBytes),
      limitSetting_(std::move(limitSetting)) {}

ResponseFile::~ResponseFile() { Discard(); }

bool ResponseFile::Open() {
  if (fd_ >= 0) return true;
  // The latch keeps Open from recreating the part file after a failure, so a body whose earlier
  // bytes were dropped can never restart.
  if (unwritable_) return false;
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  unwritable_ = fd_ < 0;
  if (unwritable_) NoteProblem(temp_, errno);
  return !unwritable_;
}

bool ResponseFile::Append(const char* data, size_t size) {
  if (!Open()) return false;
  // Subtracting avoids overflow in written_ + size. With a cap of 1024, written_ 1000 and a piece
  // of 30, 30 > 24 refuses it; a piece of 24 is accepted and reaches the cap exactly.
  if (static_cast<long long>(size) > maxBytes_ - written_) {
    failure_.kind = zlv::Outcome::kTooLarge;
    failure_.detail = "上限 " + std::to_string(maxBytes_ / 1024) + " KB、" + limitSetting_;
    Discard();
    unwritable_ = true;
    return false;
  }
  written_ += static_cast<long long>(size);
  // Flushing first keeps the bytes in order; a piece of 64 KiB or more then goes straight to the
  // file instead of being copied.
  if (buffer_.size() + size > kBufferSize && !Flush()) return false;
  if (size >= kBufferSize) return WriteOrDiscard(data, size);
  buffer_.append(data, size);
  return true;
}

bool ResponseFile::Flush() {
  if (buffer_.empty()) return true;
  const bool written = WriteOrDiscard(buffer_.data(), buffer_.size());
  buffer_.clear();
  return written;
}

bool ResponseFile::WriteOrDiscard(const char* data, size_t size) {
  if (WriteAll(fd_, data, size)) return true;
  NoteProblem(temp_, errno);
  Discard();
  unwritable_ = true;
  return false;
}

bool ResponseFile::Commit() {
  // Calling Open here means an empty body still creates an empty part file, which replaces the
  // target.
  if (!Open() || !Flush()) return false;
  int fd = fd_;
  fd_ = -1;
  std::error_code ec;
  // A failed close can mean buffered data never reached the disk, so the part file is removed and
  // the target is left as it was.
  if (::close(fd) != 0) {
    NoteProblem(temp_, errno);
    std::filesystem::remove(temp_, ec);
    return false;
  }
  std::filesystem::rename(temp_, target_, ec);
  if (ec) {
    NoteProblem(target_, ec.value());
    std::filesystem::remove(temp_, ec);
    return false;
  }
  return true;
}

void ResponseFile::NoteProblem(const std::filesystem::path& file, int error) {
  failure_.kind = zlv::Outcome::kStoreFailed;
  failure_.detail = file.string() + ": " + std::strerror(error);
}

void ResponseFile::Discard() {
  buffer_.clear();
  // After Commit fd_ is -1, so the destructor's Discard never removes the renamed file.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  std::filesystem::remove(temp_, ec);
}

}  // namespace Unicommon::http_internal
