#include "output/run_file_mark.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "common/cp932.h"
#include "common/digest.h"
#include "output/csv_file.h"
#include "output/csv_records.h"

namespace zlv {
namespace {

constexpr long long kPiece = 64 * 1024;
// A line longer than this is not a record the run wrote: a resume reads no further.
constexpr std::size_t kLongestLine = 1024 * 1024;
// Records one (postal code, genre) pair can add: far more beyond the mark is not the run's.
constexpr std::size_t kMostRecordsBeyondMark = 100'000;

bool ReadAt(int fd, long long offset, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Refused(const std::filesystem::path& shown, const std::string& why) {
  return "出力ファイル " + shown.string() +
         " は中断した時のファイルと違うため、続きを書き込めません（" + why + "）。";
}

}  // namespace

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string LastLineBefore(int fd, long long end) {
  if (end <= 0) return {};
  std::string line;
  long long start = end;
  // Back from end, a piece at a time, to the line feed before the last one.
  while (start > 0 && line.size() <= kLongestLine) {
    const long long from = start > kPiece ? start - kPiece : 0;
    std::string piece(static_cast<std::size_t>(start - from), '\0');
    if (!ReadAt(fd, from, piece)) return {};
    line.insert(0, piece);
    start = from;
    const std::size_t lineFeed = line.rfind('\n', line.size() >= 2 ? line.size() - 2 : 0);
    if (line.size() >= 2 && lineFeed != std::string::npos) return line.substr(lineFeed + 1);
  }
  return start == 0 ? line : std::string();
}

std::string ShopIdOfRecord(std::string_view line) {
  if (line.size() < 2 || line.front() != '"') return {};
  std::string id;
  if (ReadQuotedValue(line, 0, id) == std::string_view::npos) return {};
  return WithoutFormulaGuard(std::move(id));
}

RunFileCheck CheckRunFile(int fd, const FileMark& mark, const std::filesystem::path& shown,
                          CsvEncoding encoding) {
  RunFileCheck check;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    check.problem = Refused(shown, "読めません");
    return check;
  }
  const long long size = status.st_size;
  const std::string header = CsvHeaderBytes(encoding);
  std::string start(header.size(), '\0');
  if (size < static_cast<long long>(header.size()) || !ReadAt(fd, 0, start) || start != header) {
    check.problem = Refused(shown,
                            "先頭の見出し行がこのプログラムの書いたものではありません。"
                            "別の文字コードや改行で保存し直された可能性があります");
    return check;
  }
  if (size < mark.length) {
    check.problem = Refused(shown, "中断した時の " + std::to_string(mark.length) +
                                       " バイトより短い " + std::to_string(size) + " バイトです");
    return check;
  }
  if (Sha256Hex(LastLineBefore(fd, mark.length)) != mark.lastRecordDigest) {
    check.problem = Refused(shown, "中断した時に最後に書き込んだ行が見つかりません");
    return check;
  }
  // The whole lines beyond the mark: records written after the last finished pair.
  std::string pending;
  for (long long offset = mark.length; offset < size;) {
    std::string piece(static_cast<std::size_t>(std::min(kPiece, size - offset)), '\0');
    if (!ReadAt(fd, offset, piece)) break;
    offset += static_cast<long long>(piece.size());
    pending += piece;
    std::size_t begin = 0;
    for (std::size_t lineFeed; (lineFeed = pending.find('\n', begin)) != std::string::npos;
         begin = lineFeed + 1) {
      const std::string read =
          ShopIdOfRecord(std::string_view(pending).substr(begin, lineFeed - begin));
      // The history holds IDs as the run makes them: in CP932. A value that is no UTF-8 (none
      // the run wrote) converts to nothing and names no shop.
      const std::string id = encoding == CsvEncoding::kUtf8WithBom ? cp932::FromUtf8(read) : read;
      if (id.empty()) continue;
      check.shopsBeyondMark.push_back(id);
    }
    if (check.shopsBeyondMark.size() > kMostRecordsBeyondMark) {
      check.problem =
          Refused(shown, "中断した時より後に " + std::to_string(kMostRecordsBeyondMark) +
                             " 件を超える行が加わっています");
      check.shopsBeyondMark.clear();
      return check;
    }
    pending.erase(0, begin);
    if (pending.size() > kLongestLine) break;
  }
  return check;
}

}  // namespace zlv
