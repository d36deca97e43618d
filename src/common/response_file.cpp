#include "common/response_file.h"

#include "common/regular_file.h"

#include <algorithm>
#include <cstring>

namespace zlv {
namespace {

// Far above any answer a run takes in ([Network] MaxPageKB bounds each, 4 MiB by default).
constexpr std::uintmax_t kMaxResponseFileBytes = 1024 * 1024 * 1024;

}  // namespace

bool LoadLines(const std::filesystem::path& file, std::vector<std::string>& lines) {
  lines.clear();
  // The scratch file is ours, in the program's folder: a FIFO or a device put there is not
  // waited on, nor read without end.
  std::string problem;
  std::string bytes = ReadRegularFile(file, kMaxResponseFileBytes, "応答のファイル", problem,
                                      {.followLinks = false});
  if (!problem.empty()) return false;
  // A NUL is no text: dropped here, it never reaches a value, a URL or the database.
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) std::erase(bytes, '\0');
  // The next CR and the next LF are each found by memchr and kept until the lines pass them.
  const char* const end = bytes.data() + bytes.size();
  const auto next = [end](const char* from, char c) {
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
  };
  const char* start = bytes.data();
  const char* cr = next(start, '\r');
  const char* lf = next(start, '\n');
  for (;;) {
    const char* const lineEnd = std::min(cr, lf);
    if (lineEnd == end) break;
    lines.emplace_back(start, lineEnd);
    start = lineEnd + 1;
    if (*lineEnd == '\r' && start < end && *start == '\n') ++start;
    if (cr < start) cr = next(start, '\r');
    if (lf < start) lf = next(start, '\n');
  }
  if (start < end) lines.emplace_back(start, end);
  return true;
}

std::filesystem::path PartFileOf(const std::filesystem::path& file) {
  std::filesystem::path part = file;
  part += ".part";
  return part;
}

void RemoveResponseFile(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  std::filesystem::remove(PartFileOf(file), ec);
}

}  // namespace zlv
