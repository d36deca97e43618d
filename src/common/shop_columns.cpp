/*
 * Turns the UTF-8 column table into the CP932 texts that the page parsers and the output compare
 * against and write: the header line, the lookup from a page heading to its column, and each
 * column's separator. Each of these is built once, on first use, in a function-local static and
 * then handed out by reference.
 */
#include "common/shop_columns.h"

#include "common/cp932.h"

namespace zlv {
namespace {

// Each column's CP932 texts, made once.
struct Cp932Column {
  std::string heading;
  std::string separator;
};

// Indexed by column position, which equals the CsvColumn value because the header's static_assert
// keeps the table in file order.
const std::array<Cp932Column, kCsvColumnCount>& Cp932Columns() {
  static const std::array<Cp932Column, kCsvColumnCount> columns = [] {
    std::array<Cp932Column, kCsvColumnCount> made;
    for (std::size_t i = 0; i < kCsvColumnCount; ++i)
      made[i] = {Sjis(kShopColumns[i].heading), Sjis(kShopColumns[i].separator)};
    return made;
  }();
  return columns;
}

}  // namespace

const std::string& CsvHeaderLine() {
  static const std::string header = [] {
    std::string line;
    for (const ShopColumn& column : kShopColumns) {
      if (!line.empty()) line += ',';
      line += '"' + Sjis(column.header) + '"';
    }
    return line;
  }();
  return header;
}

std::optional<CsvColumn> ItemColumn(std::string_view heading) {
  for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
    const std::string& text = Cp932Columns()[i].heading;
    // Columns with an empty CP932 heading are skipped, so an empty page heading never matches a
    // column that no item fills.
    if (!text.empty() && cp932::EqualsNoCase(heading, text)) return kShopColumns[i].column;
  }
  return std::nullopt;
}

const std::string& ColumnSeparator(CsvColumn column) {
  return Cp932Columns()[static_cast<std::size_t>(column)].separator;
}

}  // namespace zlv
