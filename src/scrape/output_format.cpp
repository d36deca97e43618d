/*
 * Maps each output format to its text key and file extension, and back from a key or a file name.
 * A key must match exactly, so "CSV" or "Xlsx" gives no format.
 */
#include "scrape/output_format.h"

#include "common/ascii.h"

namespace zlv {

std::string_view FormatKey(OutputFormat format) {
  switch (format) {
    case OutputFormat::kCsvUtf8:
      return "csv-utf8";
    case OutputFormat::kXlsx:
      return "xlsx";
    case OutputFormat::kCsv:
      // The plain CSV shares the closing return, so any value not named above also yields "csv".
      break;
  }
  return "csv";
}

std::optional<OutputFormat> FormatFromKey(std::string_view key) {
  for (OutputFormat format : {OutputFormat::kCsv, OutputFormat::kCsvUtf8, OutputFormat::kXlsx}) {
    if (key == FormatKey(format)) return format;
  }
  return std::nullopt;
}

std::string_view FormatExtension(OutputFormat format) {
  return format == OutputFormat::kXlsx ? ".xlsx" : ".csv";
}

// The extension is compared ignoring case, and a name without an extension counts as the Shift_JIS
// CSV.
OutputFormat FormatOfName(const std::filesystem::path& file) {
  return ascii::EqualsNoCase(file.extension().string(), ".xlsx") ? OutputFormat::kXlsx
                                                                 : OutputFormat::kCsv;
}

}  // namespace zlv
