// What the scrape fuzzers share: the input read back the way the run reads a response file,
// and the check that a record stays one whole CSV line whatever a page held.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/response_file.h"
#include "output/csv_file.h"

namespace zlv::fuzz {

// The bytes as lines, through a scratch file and LoadLines as in a run. No NUL byte gets past
// the reading.
inline std::vector<std::string> ResponseLines(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zlv-fuzz-response-" + std::to_string(getpid()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> lines;
  if (!LoadLines(file, lines)) __builtin_trap();
  for (const std::string& line : lines)
    if (line.find('\0') != std::string::npos) __builtin_trap();
  return lines;
}

// True when a spreadsheet program would evaluate a cell that starts with these bytes.
inline bool StartsLikeFormula(std::string_view value) {
  return !value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos;
}

// True when line is exactly kCsvColumnCount quoted values with inner quotes doubled and no
// line break, none starting with what a spreadsheet evaluates (=, +, -, @): what a
// spreadsheet program reads back as one record of plain text.
inline bool IsWholeRecord(std::string_view line) {
  std::size_t i = 0;
  std::size_t values = 0;
  while (true) {
    if (i >= line.size() || line[i] != '"') return false;
    if (StartsLikeFormula(line.substr(i + 1))) return false;
    for (++i;; ++i) {
      if (i >= line.size()) return false;
      if (line[i] == '\r' || line[i] == '\n') return false;
      if (line[i] != '"') continue;
      if (i + 1 < line.size() && line[i + 1] == '"') {
        ++i;
        continue;
      }
      break;
    }
    ++i;
    ++values;
    if (i == line.size()) return values == kCsvColumnCount;
    if (line[i] != ',') return false;
    ++i;
  }
}

inline void CheckRecord(const CsvFields& fields) {
  if (!IsWholeRecord(CsvRecordLine(fields))) __builtin_trap();
}

}  // namespace zlv::fuzz
