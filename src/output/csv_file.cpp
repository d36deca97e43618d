#include "output/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/character_references.h"
#include "common/cp932.h"
#include "common/digest.h"
#include "output/run_file_mark.h"

namespace zlv {

namespace {

// An entity after its "&", in lower case (letters match in either case), and what it becomes.
struct Entity {
  std::string_view name;
  std::string to;
};

const std::vector<Entity>& Entities() {
  static const std::vector<Entity> entities = {
      {"nbsp;", " "}, {"rarr;", Sjis("→")}, {"times;", Sjis("×")},   {"rsquo;", "'"},
      {"#39;", "'"},  {"#039;", "'"},       {"middot;", Sjis("・")}, {"alpha;", Sjis("α")},
  };
  return entities;
}

bool NameAt(std::string_view text, std::size_t at, std::string_view name) {
  if (text.size() - at < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii::ToLower(static_cast<unsigned char>(text[at + i])) !=
        static_cast<unsigned char>(name[i]))
      return false;
  }
  return true;
}

// The entity (other than "&amp;") whose name starts at text[at], if any: no name is the start
// of another, so at most one fits.
const Entity* EntityAt(std::string_view text, std::size_t at) {
  for (const Entity& entity : Entities()) {
    if (NameAt(text, at, entity.name)) return &entity;
  }
  return nullptr;
}

bool IsFormulaStart(char c) { return std::string_view("=+-@").find(c) != std::string_view::npos; }

// The replacements in one pass from left to right, appended to out, each double quote doubled
// when asked. It gives what the fixed replacements give applied one after the other over the
// whole text (the ideographic space, then "&amp;", then the other entities): a match always
// begins a character and every replacement is whole characters, so the characters stay where
// they were; and the only text a replacement makes that a later one takes is the "&" of
// "&amp;" with the name after it ("&amp;nbsp;" is a space, "&amp;amp;" only "&amp;").
void AppendDecoded(std::string& out, std::string_view text, bool doubleQuotes) {
  const std::string_view ideographicSpace = "\x81\x40";
  std::size_t copied = 0;  // text before this is in out
  std::size_t i = 0;
  const auto replace = [&](std::size_t end, std::string_view with) {
    out.append(text.substr(copied, i - copied)).append(with);
    i = copied = end;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '&') {
      const bool amp = NameAt(text, i + 1, "amp;");
      const std::size_t name = amp ? i + 5 : i + 1;
      if (const Entity* entity = EntityAt(text, name)) {
        replace(name + entity->name.size(), entity->to);
      } else if (amp) {
        replace(name, "&");
      } else {
        ++i;
      }
    } else if (c == '"' && doubleQuotes) {
      ++i;
      replace(i, "\"");
    } else if (cp932::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      if (text.substr(i, 2) == ideographicSpace) {
        replace(i + 2, " ");
      } else {
        i += 2;
      }
    } else {
      ++i;
    }
  }
  out.append(text.substr(copied));
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendDecoded(out, text, false);
  return out;
}

std::string NeutraliseFormula(std::string value) {
  if (!value.empty() && IsFormulaStart(value.front())) value.insert(0, 1, '\'');
  return value;
}

// One pass over each value: entities replaced and quotes doubled together (no replacement
// makes or takes a quote), the apostrophe put before a formula afterwards.
std::string CsvRecordLine(const CsvFields& fields) {
  std::size_t size = 0;
  for (const std::string& value : fields) size += value.size() + 3;
  std::string line;
  line.reserve(size + size / 16);
  for (const std::string& value : fields) {
    if (!line.empty()) line.push_back(',');
    line.push_back('"');
    const std::size_t start = line.size();
    // A quote inside a value is doubled, or spreadsheet programs split the record there.
    AppendDecoded(line, value, true);
    if (start < line.size() && IsFormulaStart(line[start])) line.insert(start, 1, '\'');
    line.push_back('"');
  }
  return line;
}

std::string Utf8RecordLine(const CsvFields& fields, const cp932::CarryTable* carry) {
  std::string line;
  for (const std::string& value : fields) {
    const std::string decoded = DecodeEntities(value);
    const std::string text =
        DecodeCharacterReferences(carry ? cp932::ToUtf8(decoded, *carry) : cp932::ToUtf8(decoded));
    if (!line.empty()) line.push_back(',');
    line.push_back('"');
    if (!text.empty() && IsFormulaStart(text.front())) line.push_back('\'');
    for (const char c : text) {
      if (c == '"') line.push_back('"');
      line.push_back(c);
    }
    line.push_back('"');
  }
  return line;
}

std::string CsvHeaderBytes(CsvEncoding encoding) {
  if (encoding == CsvEncoding::kUtf8WithBom)
    return "\xEF\xBB\xBF" + cp932::ToUtf8(CsvHeaderLine()) + "\r\n";
  return CsvHeaderLine() + "\r\n";
}

CsvEncoding CsvEncodingOfFile(int fd, OutputFormat format) {
  if (format != OutputFormat::kXlsx) return CsvEncodingOf(format);
  std::string start(3, '\0');
  const ssize_t n = ::pread(fd, start.data(), start.size(), 0);
  return n == 3 && start == "\xEF\xBB\xBF" ? CsvEncoding::kUtf8WithBom : CsvEncoding::kCp932;
}

namespace {

// Line feeds in the first bytes of the file.
int CountLines(int fd, long bytes) {
  int lines = 0;
  std::string piece(64 * 1024, '\0');
  for (long offset = 0; offset < bytes;) {
    const ssize_t n =
        ::pread(fd, piece.data(), std::min<long>(bytes - offset, piece.size()), offset);
    if (n <= 0) break;
    lines += static_cast<int>(std::count(piece.begin(), piece.begin() + n, '\n'));
    offset += n;
  }
  return lines;
}

}  // namespace

CsvFile::~CsvFile() { Close(); }

bool CsvFile::Open(const std::filesystem::path& file) {
  Close();
  wholeBytes_ = 0;
  wholeLines_ = 0;
  lastLine_.clear();
  // Without O_NONBLOCK a FIFO put at the name since the caller's check would hold the open
  // until something reads it; with it, the open fails at once (ENXIO). Writes block again.
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  // Unbuffered: every line reaches the file in one write of its own.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  return true;
}

bool CsvFile::ContinueDescriptor(int fd) {
  Close();
  wholeBytes_ = 0;
  wholeLines_ = 0;
  lastLine_.clear();
  stream_ = ::fdopen(fd, "r+b");
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  // The last line feed, looked for from the end in pieces: the file may be large.
  constexpr long kPiece = 64 * 1024;
  std::fseek(stream_, 0, SEEK_END);
  long end = std::ftell(stream_);
  std::string piece;
  while (end > 0 && wholeBytes_ == 0) {
    const long start = end > kPiece ? end - kPiece : 0;
    piece.resize(static_cast<std::size_t>(end - start));
    std::fseek(stream_, start, SEEK_SET);
    if (std::fread(piece.data(), 1, piece.size(), stream_) != piece.size()) break;
    const std::size_t lineFeed = piece.rfind('\n');
    if (lineFeed != std::string::npos) wholeBytes_ = start + static_cast<long>(lineFeed) + 1;
    end = start;
  }
  if (::ftruncate(::fileno(stream_), wholeBytes_) != 0 ||
      std::fseek(stream_, wholeBytes_, SEEK_SET) != 0) {
    const int error = errno;
    Close();
    errno = error;
    return false;
  }
  lastLine_ = LastLineBefore(::fileno(stream_), wholeBytes_);
  wholeLines_ = CountLines(::fileno(stream_), wholeBytes_);
  return true;
}

bool CsvFile::WriteCsvHeader() { return WriteLine(CsvHeaderBytes(encoding_)); }

bool CsvFile::WriteCsvRecord(const CsvFields& fields) {
  if (encoding_ == CsvEncoding::kUtf8WithBom)
    return WriteLine(Utf8RecordLine(fields, nullptr) + "\r\n");
  return WriteLine(CsvRecordLine(fields) + "\r\n");
}

bool CsvFile::WriteCsvRecord(const CsvFields& fields, const CsvFields& carried,
                             const cp932::CarryTable& carry) {
  if (encoding_ == CsvEncoding::kUtf8WithBom)
    return WriteLine(Utf8RecordLine(carried, &carry) + "\r\n");
  return WriteLine(CsvRecordLine(fields) + "\r\n");
}

bool CsvFile::WriteLine(const std::string& bytes) {
  if (!stream_) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) {
    wholeBytes_ += static_cast<long>(bytes.size());
    ++wholeLines_;
    lastLine_ = bytes;
    return true;
  }
  // Part of the line may have reached the file: cut it back to its last whole line, so that
  // the file never ends in a torn record (a device such as /dev/full has nothing to cut).
  const int error = errno;
  if (::ftruncate(::fileno(stream_), wholeBytes_) == 0) std::fseek(stream_, wholeBytes_, SEEK_SET);
  errno = error;
  return false;
}

bool CsvFile::SyncToDisk() {
  if (!stream_) return false;
  // A file that cannot be synced at all (not a disk file) has nothing more to flush.
  return ::fsync(::fileno(stream_)) == 0 || errno == EINVAL;
}

std::optional<CsvFile::OpenFile> CsvFile::Opened() const {
  struct stat status {};
  if (!stream_ || ::fstat(::fileno(stream_), &status) != 0) return std::nullopt;
  // The stream is unbuffered and a torn line is cut back: between lines the file is exactly
  // as long as what was written.
  return OpenFile{{status.st_dev, status.st_ino, {}}, status.st_size == wholeBytes_};
}

FileMark CsvFile::Mark() const {
  FileMark mark;
  mark.length = wholeBytes_;
  struct stat status {};
  if (stream_ && ::fstat(::fileno(stream_), &status) == 0) {
    mark.device = static_cast<long long>(status.st_dev);
    mark.inode = static_cast<long long>(status.st_ino);
  }
  mark.lastRecordDigest = Sha256Hex(lastLine_);
  mark.markedAt = UtcTimestamp();
  return mark;
}

bool CsvFile::Close() {
  if (!stream_) return true;
  const bool ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return ok;
}

}  // namespace zlv
