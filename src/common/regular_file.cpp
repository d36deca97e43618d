/*
 * Opens a named path without blocking, then checks through the open descriptor that it is a
 * regular file no larger than a bound, keeping either the descriptor and its size or a UTF-8
 * message for the user. Open builds the message head from role and path once, and ReadAll reuses
 * it with the rules' advice. ReadRegularFile and RegularFileProblem wrap Open for callers that
 * want only the bytes or only the reason. FolderProblem checks folders with stat instead. A
 * RegularFile closes its descriptor unless Release hands it over.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zlv {
namespace {

std::string Head(const std::filesystem::path& path, std::string_view role) {
  return std::string(role) + " " + path.string();
}

// Rounds down to whole units: 1536 bytes gives "1 KiB", and 5 MiB plus one byte gives "5 MiB".
std::string SizeText(std::uintmax_t bytes) {
  if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " バイト";
}

std::string TooLarge(const std::string& head, std::uintmax_t maxBytes, std::string_view advice) {
  return head + " は大きすぎます（上限 " + SizeText(maxBytes) + "）。" + std::string(advice);
}

}  // namespace

const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "通常のファイル";
  if (S_ISDIR(mode)) return "フォルダー";
  if (S_ISFIFO(mode)) return "名前付きパイプ";
  if (S_ISCHR(mode)) return "キャラクタデバイス";
  if (S_ISBLK(mode)) return "ブロックデバイス";
  if (S_ISSOCK(mode)) return "ソケット";
  return "特殊なファイル";
}

RegularFile RegularFile::Open(const std::filesystem::path& path, std::uintmax_t maxBytes,
                              std::string_view role, const RegularFileRules& rules) {
  RegularFile file;
  file.head_ = Head(path, role);
  file.advice_ = rules.advice;
  if (path.empty()) {
    file.missing_ = true;
    file.problem_ = std::string(role) + " の名前が空です。";
    return file;
  }
  // A FIFO opened for reading without O_NONBLOCK waits for a writer; with it, the open returns
  // at once and fstat tells what it is.
  const int fd = ::open(path.c_str(), (rules.write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY |
                                          O_CLOEXEC | (rules.followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    const int error = errno;
    // ENOTDIR counts as missing: a path through a file, such as "a.txt/b", names nothing that can
    // exist.
    file.missing_ = error == ENOENT || error == ENOTDIR;
    if (file.missing_) {
      file.problem_ = file.head_ + " が見つかりません。";
    } else if (error == EISDIR) {  // a folder opened for writing
      file.problem_ = file.head_ + " は通常のファイルではありません（" + FileKindName(S_IFDIR) +
                      "）。" + file.advice_;
    } else if (error == ELOOP && !rules.followLinks) {
      file.problem_ = file.head_ + " はシンボリックリンクです。" + file.advice_;
    } else {
      file.problem_ = file.head_ + " を開けません（" + std::strerror(error) + "）。";
    }
    return file;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    file.problem_ = file.head_ + " を調べられません（" + std::strerror(errno) + "）。";
    ::close(fd);
    return file;
  }
  if (!S_ISREG(status.st_mode)) {
    file.problem_ = file.head_ + " は通常のファイルではありません（" +
                    FileKindName(status.st_mode) + "）。" + file.advice_;
    ::close(fd);
    return file;
  }
  // The bound is checked before any byte is read, so maxBytes itself is accepted.
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
    file.problem_ = TooLarge(file.head_, maxBytes, file.advice_);
    ::close(fd);
    return file;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  file.size_ = static_cast<std::uintmax_t>(status.st_size);
  return file;
}

// Delegates to move assignment; fd_ starts at -1, so nothing is closed first.
RegularFile::RegularFile(RegularFile&& other) noexcept { *this = std::move(other); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Without this guard, a self-move would close the descriptor it then keeps.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // other is left closed, so its destructor does not close the moved descriptor.
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    missing_ = other.missing_;
    problem_ = std::move(other.problem_);
    head_ = std::move(other.head_);
    advice_ = std::move(other.advice_);
  }
  return *this;
}

int RegularFile::Release() { return std::exchange(fd_, -1); }

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RegularFile::ReadAll(std::string& bytes, std::uintmax_t maxBytes) const {
  bytes.clear();
  if (fd_ < 0) return problem_;
  // Straight into the string, in one read when the file still has the size fstat saw: one
  // byte more is asked for, so that a file that grew shows it at once. Never less than a
  // block: some kernel files say they are empty and refuse reads of odd sizes.
  constexpr std::size_t kBlock = 64 * 1024;
  // For example, with size_ 100 the buffer is 65536 bytes. With size_ and maxBytes both 1 MiB, it
  // is 1048577 bytes: the first read returns 1048576 bytes, and the next returns 0.
  bytes.resize(std::max(static_cast<std::size_t>(std::min(size_, maxBytes)) + 1, kBlock));
  std::size_t have = 0;
  for (;;) {
    // A full buffer grows by one block before the next read.
    if (have == bytes.size()) bytes.resize(have + kBlock);
    const ssize_t n = ::read(fd_, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes.clear();
      return head_ + " を読み込めません（" + std::strerror(errno) + "）。";
    }
    if (n == 0) {
      bytes.resize(have);
      return {};
    }
    have += static_cast<std::size_t>(n);
    // The size is only what fstat saw: a file that grows while it is read stops here.
    if (have > maxBytes) {
      bytes.clear();
      return TooLarge(head_, maxBytes, advice_);
    }
  }
}

std::string RegularFileProblem(const std::filesystem::path& path, std::uintmax_t maxBytes,
                               std::string_view role, const RegularFileRules& rules) {
  return RegularFile::Open(path, maxBytes, role, rules).Problem();
}

std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                            std::string_view role, std::string& problem,
                            const RegularFileRules& rules) {
  std::string bytes;
  const RegularFile file = RegularFile::Open(path, maxBytes, role, rules);
  // ReadAll is asked only when Open succeeded; otherwise Open's own reason is returned.
  problem = file.IsOpen() ? file.ReadAll(bytes, maxBytes) : file.Problem();
  return bytes;
}

std::string FolderProblem(const std::filesystem::path& path, std::string_view role) {
  struct stat status {};
  // stat follows links, so a link to a folder passes.
  if (::stat(path.c_str(), &status) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Head(path, role) + " が見つかりません。";
    return Head(path, role) + " を調べられません（" + std::strerror(error) + "）。";
  }
  if (!S_ISDIR(status.st_mode)) {
    return Head(path, role) + " はフォルダーではありません（" + FileKindName(status.st_mode) +
           "）。";
  }
  return {};
}

}  // namespace zlv
