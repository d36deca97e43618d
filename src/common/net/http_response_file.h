// The caller's response file while a body arrives. The body goes to a name beside the file
// and takes the file's place only when the transfer has ended well, so a body cut short
// never passes for a whole page and an earlier file survives a failed request.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "common/net/request_outcome.h"

namespace Unicommon::http_internal {

class ResponseFile {
 public:
  // A body longer than maxBytes is refused at the cap: nothing past it is written, and the
  // failure names limitSetting, the setting the cap comes from.
  ResponseFile(std::filesystem::path target, long long maxBytes, std::string limitSetting);
  ~ResponseFile();  // discards whatever has not been committed
  ResponseFile(const ResponseFile&) = delete;
  ResponseFile& operator=(const ResponseFile&) = delete;

  // Opens on the first bytes and keeps them in a buffer that goes to the file when full and
  // at Commit. False when the file cannot be written or the body outgrows the cap: what came
  // so far is discarded and the transfer should stop.
  bool Append(const char* data, size_t size);
  // The transfer ended well: the body (possibly empty) replaces the target. False when it
  // could not.
  bool Commit();
  // Why the body could not be kept (too large, or not stored); Ok() when nothing went wrong.
  const zlv::RequestOutcome& Failure() const { return failure_; }

 private:
  bool Open();
  bool Flush();
  bool WriteOrDiscard(const char* data, size_t size);
  void Discard();
  void NoteProblem(const std::filesystem::path& file, int error);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  long long maxBytes_;
  std::string limitSetting_;
  long long written_ = 0;
  int fd_ = -1;
  std::string buffer_;
  bool unwritable_ = false;
  zlv::RequestOutcome failure_;
};

}  // namespace Unicommon::http_internal
