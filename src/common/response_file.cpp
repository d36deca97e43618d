#include "common/response_file.h"

#include "common/regular_file.h"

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
  std::erase(bytes, '\0');
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes, start, i - start);
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes, start, std::string::npos);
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
