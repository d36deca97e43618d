// Files the program reads because a setting, an option, a record or its own folder names them.
// Any such name may be a FIFO (an open would wait for a writer forever), a device (/dev/zero
// never ends), a folder, a link to any of these, or a huge file: each is opened without
// blocking, checked to be a regular file by its open descriptor, and bounded in size before a
// byte is read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zlv {

// How a file is opened: read only or also written (a file the program continues), links
// followed or refused (a file in the program's own folder, where a link is not ours), and the
// sentence that ends a refusal, telling the user what to do ("" when the caller adds its own).
struct RegularFileRules {
  bool write = false;
  bool followLinks = true;
  std::string_view advice = "正しいファイルを指定してください。";
};

// An open regular file (blocking reads restored), or why there is none.
class RegularFile {
 public:
  // Opens path as rules say. Refused: a path that does not exist or cannot be opened; anything
  // but a regular file; a file larger than maxBytes. role names the file in the message
  // ("証明書ファイル", "取り込むデータベース").
  static RegularFile Open(const std::filesystem::path& path, std::uintmax_t maxBytes,
                          std::string_view role, const RegularFileRules& rules = {});

  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  std::uintmax_t Size() const { return size_; }
  // The path does not exist (ENOENT, ENOTDIR): callers that treat a missing file as empty ask.
  bool Missing() const { return missing_; }
  // Why it was refused (UTF-8, for the user: the role, the path, the reason and what to do);
  // empty when open.
  const std::string& Problem() const { return problem_; }

  // Reads the whole file into bytes; past maxBytes (a file that grew after the check) or on a
  // read error it returns the problem, else empty.
  std::string ReadAll(std::string& bytes, std::uintmax_t maxBytes) const;

  // Hands the descriptor over to the caller, who closes it; -1 when none is open.
  int Release();

 private:
  int fd_ = -1;
  std::uintmax_t size_ = 0;
  bool missing_ = false;
  std::string problem_;
  std::string head_;  // "証明書ファイル /path", for later messages
  std::string advice_;
};

// Why path cannot be read as a regular file of at most maxBytes; empty when it can.
std::string RegularFileProblem(const std::filesystem::path& path, std::uintmax_t maxBytes,
                               std::string_view role, const RegularFileRules& rules = {});

// The file's bytes, or the problem in problem (then bytes is empty).
std::string ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                            std::string_view role, std::string& problem,
                            const RegularFileRules& rules = {});

// A folder a setting or an option names: an existing folder (links followed), or why not.
std::string FolderProblem(const std::filesystem::path& path, std::string_view role);

// "名前付きパイプ" and the like: the kind of a file's mode, for messages.
const char* FileKindName(mode_t mode);

}  // namespace zlv
