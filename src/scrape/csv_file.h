// The output CSV file: CP932, CR LF line ends, no BOM; a header line, then one record of 20
// quoted values per shop. Each line goes to the file in one write and is flushed, so a
// program killed mid-run leaves only whole lines; a failed write is reported to the caller.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "scrape/csv_fields.h"
#include "store/rows.h"

namespace zlv {

// The fixed entity and ideographic-space replacements applied to every value.
std::string DecodeEntities(std::string_view text);
// A value a spreadsheet would take for a formula (first character =, +, - or @) gets a
// leading apostrophe, so that no text from the web is evaluated; any other value is unchanged.
std::string NeutraliseFormula(std::string value);
// The record line (without line end) for the given values.
std::string CsvRecordLine(const CsvFields& fields);
// The header line (without line end), CP932.
const std::string& CsvHeaderLine();

class CsvFile {
 public:
  CsvFile() = default;
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Creates (truncates) the file; false when it cannot be created.
  bool Open(const std::filesystem::path& file);
  // Continues the existing file of an interrupted run: cut back to the end of its last whole
  // line and written on from there. False (errno set) when it does not exist or cannot be
  // opened; a file with no whole line is left empty (the caller writes the header).
  bool OpenToContinue(const std::filesystem::path& file);
  // The same on a file already open for reading and writing (the descriptor is taken over,
  // and closed here when that fails).
  bool ContinueDescriptor(int fd);
  bool IsEmpty() const { return wholeBytes_ == 0; }
  bool IsOpen() const { return stream_ != nullptr; }
  // Each returns false when the line could not be written whole; the file is then cut back to
  // the end of its last whole line.
  bool WriteCsvHeader();
  bool WriteCsvRecord(const CsvFields& fields);
  // Flushes what was written to the disk itself; false when the system could not.
  bool SyncToDisk();
  // False when closing failed (data not all on disk).
  bool Close();
  // Where the file stands now: its whole length, the file it is, and its last line's digest.
  FileMark Mark() const;
  // The records in the file (its whole lines but the header).
  int RecordCount() const { return wholeLines_ > 0 ? wholeLines_ - 1 : 0; }

 private:
  bool WriteLine(const std::string& line);
  std::FILE* stream_ = nullptr;
  long wholeBytes_ = 0;  // the file's size up to the end of its last whole line
  int wholeLines_ = 0;
  std::string lastLine_;  // the last whole line, its line end included
};

}  // namespace zlv
