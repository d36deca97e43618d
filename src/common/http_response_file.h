// The caller's response file while a body arrives. The body goes to a name beside the file
// and takes the file's place only when the transfer has ended well, so a body cut short
// never passes for a whole page and an earlier file survives a failed request.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace Unicommon::http_internal {

class ResponseFile {
 public:
  explicit ResponseFile(std::filesystem::path target);
  ~ResponseFile();  // discards whatever has not been committed
  ResponseFile(const ResponseFile&) = delete;
  ResponseFile& operator=(const ResponseFile&) = delete;

  // Opens on the first bytes and writes them in pieces of at most 1000 bytes. False when the
  // file cannot be written: what came so far is discarded and the transfer should stop.
  bool Append(const char* data, size_t size);
  // The transfer ended well: the body (possibly empty) replaces the target. False when it
  // could not.
  bool Commit();
  // The file and the system's text of the last failure to write it; empty when none.
  const std::string& Problem() const { return problem_; }

 private:
  bool Open();
  void Discard();
  void NoteProblem(const std::filesystem::path& file, int error);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool unwritable_ = false;
  std::string problem_;
};

}  // namespace Unicommon::http_internal
