// The kinds of output file a run can write, in one table. Every kind holds the same records:
// the CSV file in code page 932 as the rules decide them, the UTF-8 CSV the same records with
// the page's own text after a byte-order mark, and the workbook, of the UTF-8 CSV's text,
// written from a CSV journal in the program folder at every end of a run.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zlv {

enum class OutputFormat { kCsv, kCsvUtf8, kXlsx };

// Texts in UTF-8.
struct OutputFormatInfo {
  OutputFormat format;
  std::string_view key;        // in [Output] Format, on the command line and in the run's record
  std::string_view extension;  // with its dot
  std::string_view typeName;   // the save dialog's file type, without its pattern
  std::string_view help;       // the command line's help for the key
  bool carriesPageText;        // holds the page's own characters (else CP932's, "?" for others)
};

// Every format, in the save dialog's order; the first is the one a name without a known
// extension implies.
inline constexpr std::array<OutputFormatInfo, 3> kOutputFormats = {{
    {OutputFormat::kCsv, "csv", ".csv", "CSV（Shift_JIS・Windows 版 Excel 向け）",
     "CSV（Shift_JIS・既定）", false},
    {OutputFormat::kCsvUtf8, "csv-utf8", ".csv", "CSV（UTF-8 BOM 付き）", "CSV（UTF-8 BOM 付き）",
     true},
    {OutputFormat::kXlsx, "xlsx", ".xlsx", "Excel ブック", "Excel ブック。名前が .xlsx なら既定",
     true},
}};

const OutputFormatInfo& InfoOf(OutputFormat format);

inline std::string_view FormatKey(OutputFormat format) { return InfoOf(format).key; }
std::optional<OutputFormat> FormatFromKey(std::string_view key);

inline std::string_view FormatExtension(OutputFormat format) { return InfoOf(format).extension; }

// Whether the extension (with its dot, any letter case) is one of a format's.
bool IsFormatExtension(std::string_view extension);

// The format a file name implies when none is asked for: the first format whose extension it
// has, in the table's order after its first (any letter case); else the first.
OutputFormat FormatOfName(const std::filesystem::path& file);

}  // namespace zlv
