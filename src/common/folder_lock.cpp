#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zlv {
namespace {

constexpr std::string_view kWindow = "window";
constexpr std::string_view kCommandLine = "zelvino-cli";

std::string ReadAll(int fd) {
  std::string text;
  char buffer[128];
  ssize_t n;
  while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 1024) break;
  }
  return text;
}

}  // namespace

std::filesystem::path FolderLockPath(const std::filesystem::path& programFolder) {
  return programFolder / "db" / "zlv.lock";
}

FolderLock::FolderLock(const std::filesystem::path& programFolder, LockHolder kind) {
  std::error_code ec;
  if (!std::filesystem::is_directory(programFolder / "db", ec)) {
    state_ = State::kNoFolder;
    return;
  }
  const std::filesystem::path file = FolderLockPath(programFolder);
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    message_ = file.string() + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK) {
      message_ = file.string() + ": " + std::strerror(error);
    } else {
      state_ = State::kInUse;
      const std::string text = ReadAll(fd_);
      holder_ = text.rfind(kWindow, 0) == 0 ? LockHolder::kWindow : LockHolder::kCommandLine;
      const std::size_t space = text.find(' ');
      if (space != std::string::npos) holderPid_ = std::strtol(text.c_str() + space + 1, nullptr, 10);
    }
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = State::kHeld;
  const std::string text = std::string(kind == LockHolder::kWindow ? kWindow : kCommandLine) +
                           " " + std::to_string(::getpid()) + "\n";
  // What the file says is only for the message of a program that finds the folder in use.
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zlv
