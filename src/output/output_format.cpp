/*
 * Lookups over the kOutputFormats table by format, key and extension, each walking the table in
 * order.
 */
#include "output/output_format.h"

#include "common/ascii.h"

namespace zlv {

const OutputFormatInfo& InfoOf(OutputFormat format) {
  for (const OutputFormatInfo& info : kOutputFormats)
    if (info.format == format) return info;
  // A format not in the table gets the first entry's info.
  return kOutputFormats.front();
}

std::optional<OutputFormat> FormatFromKey(std::string_view key) {
  for (const OutputFormatInfo& info : kOutputFormats)
    if (key == info.key) return info.format;
  return std::nullopt;
}

bool IsFormatExtension(std::string_view extension) {
  for (const OutputFormatInfo& info : kOutputFormats)
    if (ascii::EqualsNoCase(extension, info.extension)) return true;
  return false;
}

OutputFormat FormatOfName(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  for (const OutputFormatInfo& info : kOutputFormats) {
    // Extensions equal to the first entry's are skipped, since csv-utf8 shares ".csv": "a.CSV"
    // falls through to the first format, "a.XLSX" gives kXlsx.
    if (info.extension != kOutputFormats.front().extension &&
        ascii::EqualsNoCase(extension, info.extension))
      return info.format;
  }
  return kOutputFormats.front().format;
}

}  // namespace zlv
