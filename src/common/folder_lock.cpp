#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zlv {
namespace {

constexpr std::string_view kWindow = "window";
constexpr std::string_view kCommandLine = "zelvino-cli";
// A note longer than this is not one of ours: the rest is not read.
constexpr std::size_t kMaxNoteBytes = 1024;

// What flock answers where a file system cannot lock a folder (NFS locks only what is open for
// writing; some FUSE and network file systems lock nothing).
bool FolderLockRefused(int error) {
  return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP ||
         error == EINVAL;
}

// A file that nothing but its one name reaches: writing to it changes no other file.
bool IsLoneRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

std::string Reason(const std::filesystem::path& path, int error) {
  return path.string() + ": " + (error == ELOOP ? "シンボリックリンクです" : std::strerror(error));
}

// What a holder's note claims (read up to kMaxNoteBytes); an unknown holder without a process ID
// when it is not a regular file or not one of ours.
LockNoteClaim ReadNote(int noteFd) {
  LockNoteClaim claim;
  struct stat status {};
  if (::fstat(noteFd, &status) != 0 || !S_ISREG(status.st_mode)) return claim;
  std::string text(kMaxNoteBytes, '\0');
  std::size_t size = 0;
  ssize_t n;
  while (size < text.size() && (n = ::pread(noteFd, text.data() + size, text.size() - size,
                                            static_cast<off_t>(size))) > 0) {
    size += static_cast<std::size_t>(n);
  }
  text.resize(size);
  if (text.rfind(kWindow, 0) == 0) {
    claim.kind = LockHolder::kWindow;
  } else if (text.rfind(kCommandLine, 0) == 0) {
    claim.kind = LockHolder::kCommandLine;
  } else {
    return claim;
  }
  const std::size_t space = text.find(' ');
  if (space != std::string::npos) claim.pid = std::strtol(text.c_str() + space + 1, nullptr, 10);
  return claim;
}

}  // namespace

std::filesystem::path FolderLockPath(const std::filesystem::path& programFolder) {
  return ProgramFolder(programFolder).LockNote();
}

FolderLock::FolderLock(const std::filesystem::path& programFolder, LockHolder kind)
    : FolderLock(ProgramFolder(programFolder), kind) {}

FolderLock::FolderLock(const ProgramFolder& folder, LockHolder kind, FlockCall lockFolder)
    : folder_(folder), kind_(kind) {
  const std::filesystem::path db = folder_.DbFolder();
  // A db/ that is a link to a folder elsewhere (another disk) is that folder: every program
  // reaching it, by the link or not, meets the lock on the folder itself.
  const int folderFd = ::open(db.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      state_ = State::kNoFolder;
    } else {
      message_ = Reason(db, error);
    }
    return;
  }
  LockFolder(folderFd, lockFolder != nullptr ? lockFolder : ::flock);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderLock::LockFolder(int folderFd, FlockCall lockFolder) {
  if (lockFolder(folderFd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = folderFd;
    state_ = State::kHeld;
    WriteNote(folderFd);
    return;
  }
  const int error = errno;
  if (error == EWOULDBLOCK) {
    state_ = State::kInUse;
    // Only a regular file is opened: a FIFO or a device put there is neither waited on nor
    // woken.
    const std::string note = folder_.LockNote().filename().string();
    LockNoteClaim claim;
    struct stat status {};
    if (::fstatat(folderFd, note.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      const int noteFd = ::openat(folderFd, note.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (noteFd >= 0) {
        claim = ReadNote(noteFd);
        ::close(noteFd);
      }
    }
    IdentifyHolder(folderFd, claim);
  } else if (FolderLockRefused(error)) {
    fallback_ = true;
    LockNote(folderFd);
  } else {
    message_ = Reason(folder_.DbFolder(), error);
  }
  ::close(folderFd);
}

void FolderLock::LockNote(int folderFd) {
  const std::filesystem::path note = folder_.LockNote();
  const int fd = ::openat(folderFd, note.filename().c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    message_ = Reason(note, errno);
    return;
  }
  // The lock's own file is written to: a second name for it would make that a write to a
  // file of someone else's.
  if (!IsLoneRegularFile(fd)) {
    message_ = note.string() + ": ほかの名前（リンク）を持つか、通常のファイルではありません";
    ::close(fd);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      state_ = State::kInUse;
      IdentifyHolder(fd, ReadNote(fd));
    } else {
      message_ = Reason(note, error);
    }
    ::close(fd);
    return;
  }
  fd_ = fd;
  state_ = State::kHeld;
  WriteNote(folderFd);
}

// What the note says is only for the message of a program that finds the folder in use: a note
// that cannot be written is left as it is.
void FolderLock::WriteNote(int folderFd) const {
  const std::string text = std::string(kind_ == LockHolder::kWindow ? kWindow : kCommandLine) +
                           " " + std::to_string(::getpid()) + "\n";
  if (fallback_) {
    if (IsLoneRegularFile(fd_) && ::ftruncate(fd_, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
    }
    return;
  }
  // Made anew under a name of this process and renamed over the note: whatever stood there (a
  // link to a user's file, a hard link) is replaced, never written through.
  const std::string note = folder_.LockNote().filename().string();
  const std::string temporary = "." + note + "." + std::to_string(::getpid());
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::openat(folderFd, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    // Left by an earlier holder of this process ID that died while writing: only the holder of
    // the lock makes one.
    if (fd < 0 && errno == EEXIST) ::unlinkat(folderFd, temporary.c_str(), 0);
  }
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::renameat(folderFd, temporary.c_str(), folderFd, note.c_str()) != 0) {
    ::unlinkat(folderFd, temporary.c_str(), 0);
  }
}

void FolderLock::IdentifyHolder(int lockedFd, const LockNoteClaim& note) {
  struct stat status {};
  if (::fstat(lockedFd, &status) != 0) return;
  holder_ = IdentifyLockHolder(status.st_dev, status.st_ino, note);
}

std::string FolderLock::holderText() const {
  const std::string pid = holder_.pid > 0 ? "PID " + std::to_string(holder_.pid) : "";
  if (holder_.anotherUser) {
    const std::string user =
        holder_.uid ? "別のユーザー（uid " + std::to_string(*holder_.uid) + "）" : "別のユーザー";
    return user + "のプログラム" + (pid.empty() ? "" : "（" + pid + "）");
  }
  switch (holder_.kind) {
    case LockHolder::kWindow:
      return "別のプログラム（ウィンドウ、" + pid + "）";
    case LockHolder::kCommandLine:
      return "別のプログラム（zelvino-cli、" + pid + "）";
    case LockHolder::kUnknown:
      break;
  }
  return pid.empty() ? "別のプログラム" : "別のプログラム（" + pid + "）";
}

std::string FolderLock::fallbackNotice() const {
  if (!fallback_) return {};
  return "このファイルシステムではフォルダー " + folder_.DbFolder().string() +
         " をロックできないため、代わりに " + folder_.LockNote().string() +
         " でロックしています。処理中にこのファイルを消さないでください。";
}

}  // namespace zlv
