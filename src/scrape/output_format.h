// The three kinds of output file a run can write. Every kind holds the same records: the CSV
// file in code page 932 as the rules decide them, the UTF-8 CSV the same records with the
// page's own text after a byte-order mark, and the workbook, of the UTF-8 CSV's text, written
// from a CSV journal in the program folder at every end of a run.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zlv {

enum class OutputFormat { kCsv, kCsvUtf8, kXlsx };

// The key in [Output] Format, on the command line and in the run's record.
std::string_view FormatKey(OutputFormat format);
std::optional<OutputFormat> FormatFromKey(std::string_view key);

// ".csv" or ".xlsx".
std::string_view FormatExtension(OutputFormat format);

// The format a file name implies when none is asked for: a ".xlsx" name (any letter case) a
// workbook, anything else the Shift_JIS CSV.
OutputFormat FormatOfName(const std::filesystem::path& file);

}  // namespace zlv
