// The output CSV file: CP932, CR LF line ends, no BOM (or, asked for, the same lines in UTF-8
// after a byte-order mark); a header line, then one record of 20 quoted values per shop. Each line
// goes to the file in one write and is flushed, so a program killed mid-run leaves only whole
// lines; a failed write is reported to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/carried_characters.h"
#include "common/file_identity.h"
#include "common/shop_columns.h"
#include "output/output_format.h"
#include "store/rows.h"

namespace zlv {

// The run's file (the CSV output, or a workbook run's journal) as a resume or the workbook
// reads it back: a record is some 2 KB, and a sheet holds at most 1,048,576 rows, so a run's
// file stays well under 4 GiB; a larger one is not the run's.
inline constexpr std::uintmax_t kMaxRunFileBytes = 4ull * 1024 * 1024 * 1024;

// The fixed entity and ideographic-space replacements applied to every value.
std::string DecodeEntities(std::string_view text);
// A value a spreadsheet would take for a formula (first character =, +, - or @) gets a
// leading apostrophe, so that no text from the web is evaluated; any other value is unchanged.
std::string NeutraliseFormula(std::string value);
// The record line (without line end) for the given values.
std::string CsvRecordLine(const CsvFields& fields);
// The record line (without line end) in UTF-8, for the formats that carry the page's own text:
// each value after the fixed replacements gets its carried characters back (from carry, when
// given) and the character references left in it decoded once; the formula guard and the
// doubled quotes come after that.
std::string Utf8RecordLine(const CsvFields& fields, const cp932::CarryTable* carry);

// The bytes a file holds: the records as they are made (CP932), or converted to UTF-8 with a
// byte-order mark before the header, which spreadsheet programs take as the file's encoding.
enum class CsvEncoding { kCp932, kUtf8WithBom };
// The header line as a file of that encoding starts, its line end included.
std::string CsvHeaderBytes(CsvEncoding encoding);
// How a run of that format writes its CSV file (a workbook run's journal is the UTF-8 one).
inline CsvEncoding CsvEncodingOf(OutputFormat format) {
  return format == OutputFormat::kCsv ? CsvEncoding::kCp932 : CsvEncoding::kUtf8WithBom;
}
// The encoding of an existing file of a run of that format, told by its first bytes: a
// workbook's journal written before the journal carried UTF-8 is in Shift_JIS, and is
// continued so.
CsvEncoding CsvEncodingOfFile(int fd, OutputFormat format);

class CsvFile {
 public:
  CsvFile() = default;
  explicit CsvFile(CsvEncoding encoding) : encoding_(encoding) {}
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Creates (truncates) the file; false when it cannot be created.
  bool Open(const std::filesystem::path& file);
  // Continues a file already open for reading and writing (the descriptor is taken over, and
  // closed here when that fails): cut back to the end of its last whole line and written on
  // from there; a file with no whole line is left empty (the caller writes the header).
  bool ContinueDescriptor(int fd);
  bool IsEmpty() const { return wholeBytes_ == 0; }
  bool IsOpen() const { return stream_ != nullptr; }
  // The file open now, whatever its name has become, and whether it still has the length
  // written here (another program may have cut it, saved over it in place or added to it);
  // none when closed.
  struct OpenFile {
    FileIdentity identity;
    bool lengthAsWritten = true;
  };
  std::optional<OpenFile> Opened() const;
  // Each returns false when the line could not be written whole; the file is then cut back to
  // the end of its last whole line.
  bool WriteCsvHeader();
  bool WriteCsvRecord(const CsvFields& fields);
  // The record of fields, whose values are carried's as every decision sees them: the
  // Shift_JIS file gets fields, the UTF-8 one carried with its characters given back.
  bool WriteCsvRecord(const CsvFields& fields, const CsvFields& carried,
                      const cp932::CarryTable& carry);
  // Flushes what was written to the disk itself; false when the system could not.
  bool SyncToDisk();
  // False when closing failed (data not all on disk).
  bool Close();
  // Where the file stands now: its whole length, the file it is, and its last line's digest.
  FileMark Mark() const;
  // The records in the file (its whole lines but the header).
  int RecordCount() const { return wholeLines_ > 0 ? wholeLines_ - 1 : 0; }

 private:
  // Writes the bytes of one line, its line end included.
  bool WriteLine(const std::string& bytes);
  CsvEncoding encoding_ = CsvEncoding::kCp932;
  std::FILE* stream_ = nullptr;
  long wholeBytes_ = 0;  // the file's size up to the end of its last whole line
  int wholeLines_ = 0;
  std::string lastLine_;  // the last whole line, its line end included
};

}  // namespace zlv
