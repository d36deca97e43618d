// The run's file as a resume reads it back: the check against the mark kept after the last
// finished pair (header, length, last record) and the shop IDs of the records beyond it, on any
// bytes under the file's name; and the record reader behind it, on arbitrary lines and on the
// lines the writer makes.
//
// Input: one byte of choices, four bytes of the mark's length (little-endian, taken modulo the
// file's size + 2, so that a mark one byte past the end is tried too), then the file's bytes.
// Choices: bit 0 the UTF-8 file (else CP932); bit 1 the header put before the bytes; bit 2 a
// digest that matches no line (else the digest of the line that ends at the mark, so that the
// reading beyond the mark is reached).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp932.h"
#include "common/digest.h"
#include "output/csv_file.h"
#include "output/csv_records.h"
#include "output/run_file_mark.h"
#include "store/rows.h"

namespace {

constexpr std::size_t kPrefix = 5;

// The records of the file after the mark, as the reader takes them: never more than the lines
// that end there, never an empty ID, and none at all when the file is refused.
void CheckFile(const std::string& file, const std::filesystem::path& path, std::uint8_t choices,
               std::uint32_t length) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) __builtin_trap();
  zlv::FileMark mark;
  mark.length = static_cast<long long>(length % (file.size() + 2));
  mark.lastRecordDigest = (choices & 4) != 0 ? std::string(64, '0')
                                             : zlv::Sha256Hex(zlv::LastLineBefore(fd, mark.length));
  const zlv::CsvEncoding encoding =
      (choices & 1) != 0 ? zlv::CsvEncoding::kUtf8WithBom : zlv::CsvEncoding::kCp932;
  const zlv::RunFileCheck check = zlv::CheckRunFile(fd, mark, path, encoding);
  ::close(fd);
  if (!check.problem.empty() && !check.shopsBeyondMark.empty()) __builtin_trap();
  const auto beyond = static_cast<std::size_t>(
      std::min<long long>(mark.length, static_cast<long long>(file.size())));
  const auto lineEnds = static_cast<std::size_t>(
      std::count(file.begin() + static_cast<std::ptrdiff_t>(beyond), file.end(), '\n'));
  if (check.shopsBeyondMark.size() > lineEnds) __builtin_trap();
  for (const std::string& id : check.shopsBeyondMark)
    if (id.empty()) __builtin_trap();
}

// The reader on lines it did not write: a value's end is inside the line or none, a line has
// at least one value and no more than its commas allow, and a shop ID is the first value read.
void CheckLine(std::string_view line) {
  const std::vector<std::string> values = zlv::SplitCsvLine(line);
  if (values.empty()) __builtin_trap();
  if (values.size() > static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1)
    __builtin_trap();
  std::string first;
  const std::size_t end = line.empty() || line.front() != '"'
                              ? std::string_view::npos
                              : zlv::ReadQuotedValue(line, 0, first);
  if (end != std::string_view::npos && (end < 2 || end > line.size())) __builtin_trap();
  const std::string id = zlv::ShopIdOfRecord(line);
  if (!id.empty() && (line.front() != '"' || id != zlv::WithoutFormulaGuard(values.front())))
    __builtin_trap();
}

// The reader on the lines the writer makes of any values a run can hold (CP932 text): every
// value read back as written, the fixed replacements applied; a shop ID as the history has it.
void CheckRoundTrip(std::string_view bytes) {
  zlv::CsvFields fields;
  std::size_t column = 0;
  for (std::size_t begin = 0; begin <= bytes.size() && column < zlv::kCsvColumnCount; ++column) {
    std::size_t end = bytes.find('\t', begin);
    if (end == std::string_view::npos) end = bytes.size();
    fields[static_cast<zlv::CsvColumn>(column)] =
        zlv::cp932::FromUtf8(zlv::cp932::ToUtf8(std::string(bytes.substr(begin, end - begin))));
    begin = end + 1;
  }
  const std::string line = zlv::CsvRecordLine(fields);
  const std::vector<std::string> values = zlv::SplitCsvLine(line);
  if (values.size() != zlv::kCsvColumnCount) __builtin_trap();
  for (std::size_t i = 0; i < zlv::kCsvColumnCount; ++i) {
    const std::string written = zlv::DecodeEntities(fields[static_cast<zlv::CsvColumn>(i)]);
    // A value that starts with an apostrophe before a formula's sign reads as the guarded
    // formula: the one text the guard cannot tell apart.
    if (written.size() >= 2 && written[0] == '\'' &&
        std::string_view("=+-@").find(written[1]) != std::string_view::npos)
      continue;
    if (zlv::WithoutFormulaGuard(values[i]) != written) __builtin_trap();
    if (i == 0 && !written.empty() && zlv::ShopIdOfRecord(line) != written) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kPrefix) return 0;
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zlv-fuzz-run-file-" + std::to_string(getpid()));
  const std::uint8_t choices = data[0];
  const std::uint32_t length =
      static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
      static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + kPrefix, size - kPrefix);
  const zlv::CsvEncoding encoding =
      (choices & 1) != 0 ? zlv::CsvEncoding::kUtf8WithBom : zlv::CsvEncoding::kCp932;
  const std::string file =
      ((choices & 2) != 0 ? zlv::CsvHeaderBytes(encoding) : std::string()) + std::string(bytes);
  CheckFile(file, path, choices, length);
  for (std::size_t begin = 0; begin <= bytes.size();) {
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string_view::npos) end = bytes.size();
    CheckLine(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
  CheckRoundTrip(bytes);
  return 0;
}
