#include "output/workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/cp932.h"
#include "common/file_identity.h"
#include "common/regular_file.h"
#include "common/shop_columns.h"
#include "output/csv_file.h"
#include "output/csv_records.h"
#include "output/own_files.h"
#include "output/report_file.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

constexpr lxw_col_t kColumns = kCsvColumnCount;
constexpr lxw_col_t kDetailUrlColumn = static_cast<lxw_col_t>(CsvColumn::kDetailUrl);
// Column widths in characters of the default font: enough for a name or an address, not so
// wide that one long introduction pushes the other columns off the screen.
constexpr double kNarrowestColumn = 6;
constexpr double kWidestColumn = 60;
constexpr const char* kSheetName = "店舗情報";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The characters of UTF-8 text as a spreadsheet counts them: UTF-16 code units, so a
// character beyond U+FFFF (a four-byte sequence) counts two.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) count += byte >= 0xF0 ? 2 : 1;
  }
  return count;
}

// The text cut after as many characters as make count (counted as CharacterCount counts), at a
// character boundary: a character that would go past count is left out whole.
std::string FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    seen += byte >= 0xF0 ? 2 : 1;
    if (seen > count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// Display width in half-width cells: CJK and full-width forms count two.
double DisplayWidth(std::string_view text) {
  double width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp = lead;
    int length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
      if (i + 2 < text.size())
        cp = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(text[i + 2]) & 0x3F);
    } else if (lead >= 0xC0) {
      length = 2;
    }
    const bool halfWidthKana = cp >= 0xFF61 && cp <= 0xFF9F;
    width += (length >= 3 && cp >= 0x2E80 && !halfWidthKana) || length == 4 ? 2 : 1;
    i += static_cast<std::size_t>(length);
  }
  return width;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// The library reports its failures on stderr in its own words: while a workbook is written
// they go nowhere, and the user is told the cause in a sentence of ours.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// Less room than this on the workbook's disk after a failed write: the disk was full.
constexpr unsigned long long kRoomOfAFullDisk = 1024 * 1024;

bool DiskFull(int fd, int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return true;
  struct statvfs room {};
  return ::fstatvfs(fd, &room) == 0 &&
         static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < kRoomOfAFullDisk;
}

constexpr const char* kDiskFull =
    "ディスクの空き容量が足りません。空きを作ってから、もう一度お試しください";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Problems reach the user as whole sentences, whichever check found them.
WorkbookResult AsSentence(WorkbookResult result) {
  static const std::string kFullStop = "。";
  const std::string& problem = result.problem;
  if (!problem.empty() &&
      (problem.size() < kFullStop.size() ||
       problem.compare(problem.size() - kFullStop.size(), kFullStop.size(), kFullStop) != 0))
    result.problem += kFullStop;
  return result;
}

// The rows of one sheet as they are written, with what the columns' widths and the link limit
// need to know of the rows before.
struct SheetWriter {
  lxw_worksheet* sheet;
  lxw_format* bold;
  std::array<double, kColumns> widths = FilledWidths();
  int links = 0;

  static std::array<double, kColumns> FilledWidths() {
    std::array<double, kColumns> widths{};
    widths.fill(kNarrowestColumn);
    return widths;
  }

  // The journal's values as a row (row 0 the header, bold); a value longer than a cell holds is
  // cut and counted, a detail address past the sheet's link limit is text and counted.
  void WriteRow(lxw_row_t row, const std::vector<std::string>& values, bool utf8Journal,
                WorkbookResult& result) {
    for (lxw_col_t column = 0; column < values.size() && column < LXW_COL_MAX; ++column) {
      std::string text = utf8Journal ? values[column] : cp932::ToUtf8(values[column]);
      if (row > 0) text = WithoutFormulaGuard(std::move(text));
      if (CharacterCount(text) > kLongestCellText) {
        text = FirstCharacters(text, kLongestCellText);
        ++result.cutValues;
      }
      if (column < kColumns)
        widths[column] = std::max(widths[column], std::min(DisplayWidth(text) + 1, kWidestColumn));
      if (!text.empty()) WriteCell(row, column, text, result);
    }
  }

  void WriteCell(lxw_row_t row, lxw_col_t column, const std::string& text, WorkbookResult& result) {
    // The library lets one link more through than a sheet may hold: the count is kept here.
    const bool link = row > 0 && column == kDetailUrlColumn;
    const std::string shown = EscapedCellText(text);
    if (link && links < LXW_MAX_NUMBER_URLS &&
        worksheet_write_url_opt(sheet, row, column, text.c_str(), nullptr,
                                shown == text ? nullptr : shown.c_str(), nullptr) == LXW_NO_ERROR) {
      ++links;
      return;
    }
    result.plainLinks += link;
    worksheet_write_string(sheet, row, column, shown.c_str(), row == 0 ? bold : nullptr);
  }
};

// Writes the journal's lines as rows of the workbook at path.
WorkbookResult WriteRows(std::FILE* journal, const char* path, const fs::path& shownJournal,
                         int fd) {
  WorkbookResult result;
  const QuietStandardError quiet;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  lxw_workbook* workbook = workbook_new_opt(path, &options);
  if (!workbook) {
    result.problem = "ブックを作成できません";
    return result;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, kSheetName);
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  SheetWriter writer{sheet, bold};
  char* buffer = nullptr;
  std::size_t capacity = 0;
  lxw_row_t row = 0;
  // A journal begun before the journal carried UTF-8 is in Shift_JIS: told by its first bytes.
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  bool utf8Journal = false;
  for (ssize_t length; (length = ::getline(&buffer, &capacity, journal)) > 0;) {
    std::string_view line(buffer, static_cast<std::size_t>(length));
    // A record ends with its line end: a kill while it was written left only a part of it.
    if (line.back() != '\n') break;
    if (row == 0 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      utf8Journal = true;
      line.remove_prefix(kByteOrderMark.size());
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (row >= LXW_ROW_MAX) {
      result.problem =
          "行数がブック 1 枚の上限（" + std::to_string(LXW_ROW_MAX) + " 行）を超えます";
      break;
    }
    writer.WriteRow(row, SplitCsvLine(line), utf8Journal, result);
    ++row;
  }
  std::free(buffer);
  if (std::ferror(journal)) result.problem = "記録 " + shownJournal.string() + " を読めません";
  result.records = row > 0 ? static_cast<int>(row) - 1 : 0;

  worksheet_freeze_panes(sheet, 1, 0);
  worksheet_autofilter(sheet, 0, 0, row > 0 ? row - 1 : 0, kColumns - 1);
  for (lxw_col_t column = 0; column < kColumns; ++column)
    worksheet_set_column(sheet, column, column, writer.widths[column], nullptr);
  errno = 0;
  const lxw_error closed = workbook_close(workbook);
  const int error = errno;
  if (closed != LXW_NO_ERROR && result.problem.empty()) {
    result.problem = DiskFull(fd, error) ? std::string(kDiskFull)
                                         : "ブックのファイルを書き出せませんでした（エラー番号 " +
                                               std::to_string(static_cast<int>(closed)) + "）";
  }
  return result;
}

WorkbookResult WriteBeside(const TemporaryLedger& ledger, const fs::path& journal,
                           const fs::path& target, fs::path& temporary) {
  WorkbookResult result;
  // The journal is ours, in the program's folder: a link there is not followed, and a FIFO or
  // a device put there is refused instead of being waited on or read without end.
  RegularFile opened =
      RegularFile::Open(journal, kMaxRunFileBytes, "記録", {.followLinks = false, .advice = ""});
  if (!opened.IsOpen()) {
    result.problem = opened.Problem();
    result.fault = WorkbookFault::kJournal;
    return result;
  }
  const int journalFd = opened.Release();
  FileHandle journalFile(::fdopen(journalFd, "rb"));
  if (!journalFile) {
    result.problem = "記録 " + journal.string() + " を開けません（" + ErrnoText(errno) + "）";
    result.fault = WorkbookFault::kJournal;
    ::close(journalFd);
    return result;
  }
  const int fd = CreateNotedBeside(ledger, target, temporary);
  if (fd < 0) {
    const int error = errno;
    result.problem = "ブック " + target.string() + " を作成できません（" +
                     (DiskFull(-1, error) ? std::string(kDiskFull) : ErrnoText(error)) + "）";
    result.fault = WorkbookFault::kUnwritten;
    return result;
  }
  // Written through the descriptor's own name: the file made here, whatever the folder's
  // name for it becomes meanwhile. Without /proc the name is all there is.
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  const bool procThere = ::access(byDescriptor.c_str(), F_OK) == 0;
  result = WriteRows(journalFile.get(), procThere ? byDescriptor.c_str() : temporary.c_str(),
                     journal, fd);
  if (result.Ok() && ::fsync(fd) != 0)
    result.problem = DiskFull(fd, errno) ? kDiskFull : "ディスクに書き込めません";
  if (!result.Ok()) {
    result.problem = "ブック " + target.string() + " を書き込めません（" + result.problem + "）";
    if (result.fault == WorkbookFault::kNone) result.fault = WorkbookFault::kUnwritten;
    if (std::ferror(journalFile.get())) result.fault = WorkbookFault::kJournal;
  }
  result.written = StampOfDescriptor(fd);
  ::close(fd);
  if (!result.Ok()) {
    RemoveTemporary(ledger, temporary);
    temporary.clear();
  }
  return result;
}

WorkbookResult Put(const ProgramFolder& folder, const TemporaryLedger& ledger,
                   const fs::path& journal, const fs::path& shown,
                   const std::optional<FileStamp>& expected, bool placementPending) {
  WorkbookResult result;
  const UserFileTarget output = ResolveUserFile(shown, "出力ファイル");
  result.problem = output.problem;
  if (result.Ok()) result.problem = OwnFileProblem(folder, output, "出力ファイル");
  if (!result.Ok()) {
    result.fault = WorkbookFault::kUnwritten;
    return result;
  }
  result.problem = WorkbookNameProblem(shown, expected, placementPending);
  if (!result.Ok()) {
    result.fault = WorkbookFault::kNotTheRuns;
    return result;
  }
  fs::path temporary;
  result = WriteBeside(ledger, journal, output.target, temporary);
  if (!result.Ok()) return result;
  // Put in place only while the name still holds what was checked.
  const UserFileTarget now = ResolveUserFile(shown, "出力ファイル");
  if (!now.problem.empty() || now.identity != output.identity || now.target != output.target) {
    result.problem = "ブック " + shown.string() + " が確認の後で変わりました";
    result.fault = WorkbookFault::kNotTheRuns;
    RemoveTemporary(ledger, temporary);
    return result;
  }
  if (::rename(temporary.c_str(), output.target.c_str()) != 0) {
    result.problem =
        "ブック " + shown.string() + " を置き換えられません（" + ErrnoText(errno) + "）";
    result.fault = WorkbookFault::kUnwritten;
    RemoveTemporary(ledger, temporary);
    return result;
  }
  ForgetTemporary(ledger, temporary);
  // The rename itself on the disk, so that a crash after it leaves the new workbook.
  const int folderFd = ::open(output.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return result;
}

}  // namespace

std::string EscapedCellText(std::string_view text) {
  static constexpr std::string_view kEscapedUnderscore = "_x005F";
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escapeLike = text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' &&
                            IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3]) &&
                            IsHexDigit(text[i + 4]) && IsHexDigit(text[i + 5]) &&
                            text[i + 6] == '_';
    if (escapeLike) escaped += kEscapedUnderscore;
    escaped += text[i];
  }
  return escaped;
}

std::string WorkbookNameProblem(const fs::path& shown, const std::optional<FileStamp>& expected,
                                bool placementPending) {
  if (!expected || placementPending) return {};
  struct stat now {};
  if (::stat(shown.c_str(), &now) != 0) return {};  // nothing there: a new workbook is made
  const FileStamp found{
      static_cast<long long>(now.st_dev), static_cast<long long>(now.st_ino),
      static_cast<long long>(now.st_size),
      static_cast<long long>(now.st_mtim.tv_sec) * 1'000'000'000LL + now.st_mtim.tv_nsec};
  if (found == *expected) return {};
  struct stat name {};
  const bool link = ::lstat(shown.c_str(), &name) == 0 && S_ISLNK(name.st_mode);
  const std::string savedAgain =
      "（表計算ソフトで開いて保存し直したブックも、別のファイルとみなします）";
  if (found.SameFile(*expected))
    return "ブック " + shown.string() + " は、このプログラムが書き出した後で書き換えられています" +
           savedAgain;
  return "ブック " + shown.string() +
         (link ? " は、別のファイルへのリンクに置き換わっています"
               : " は、この取得が書き出したブックではなく別のファイルです" + savedAgain);
}

WorkbookResult WriteWorkbookBeside(const TemporaryLedger& ledger, const fs::path& journal,
                                   const fs::path& target, fs::path& temporary) {
  return AsSentence(WriteBeside(ledger, journal, target, temporary));
}

WorkbookResult PutWorkbook(const ProgramFolder& folder, const TemporaryLedger& ledger,
                           const fs::path& journal, const fs::path& shown,
                           const std::optional<FileStamp>& expected, bool placementPending) {
  return AsSentence(Put(folder, ledger, journal, shown, expected, placementPending));
}

std::string WorkbookNotes(const WorkbookResult& result) {
  std::string notes;
  if (result.cutValues > 0) {
    notes += std::to_string(result.cutValues) + " 件の値がセルの上限（" +
             std::to_string(kLongestCellText) + " 文字）を超えたため、切り詰めました。";
  }
  if (result.plainLinks > 0) {
    if (!notes.empty()) notes += "\n";
    notes += std::to_string(result.plainLinks) +
             " 件の詳細ページURLは、リンクの上限を超えたため文字列として書き込みました。";
  }
  return notes;
}

}  // namespace zlv
