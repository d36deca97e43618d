// Reads a workbook back the way a spreadsheet program would see its first sheet: the rows of
// text cells, and the sheet's XML for its settings. Independent of the writer: the package is
// opened with unzip and the sheet's XML read as it stands.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zlv::test {

// One part of the package (e.g. "xl/worksheets/sheet1.xml"); empty when it cannot be read.
std::string XlsxPart(const std::filesystem::path& workbook, const std::string& part);

// The first sheet's rows, each cell's text (inline or shared string) in column order; a cell
// that is not there is an empty value. Values that are not text come back as "<type:value>".
std::vector<std::vector<std::string>> XlsxRows(const std::filesystem::path& workbook);

}  // namespace zlv::test
