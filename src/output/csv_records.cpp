/*
 * Parses record lines back into values. SplitCsvLine walks a line, hands each quoted value to
 * ReadQuotedValue and takes an unquoted one as it stands up to the next comma. WithoutFormulaGuard
 * undoes the apostrophe put before formula-like values.
 */
#include "output/csv_records.h"

#include <algorithm>

namespace zlv {

std::size_t ReadQuotedValue(std::string_view line, std::size_t open, std::string& value) {
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      value.push_back(line[i]);
    } else if (i + 1 < line.size() && line[i + 1] == '"') {
      value.push_back('"');
      ++i;
    } else {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> values;
  std::size_t i = 0;
  for (;;) {
    std::string value;
    if (i < line.size() && line[i] == '"') {
      // An unclosed quote gives npos, clamped to the line's end, so `"ab` still yields ab and ends
      // the line.
      i = std::min(ReadQuotedValue(line, i, value), line.size());
      // Anything between the closing quote and the comma is not ours to keep.
      while (i < line.size() && line[i] != ',') ++i;
    } else {
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      value.assign(line.substr(i, end - i));
      i = end;
    }
    values.push_back(std::move(value));
    // A trailing comma goes round once more and adds an empty value: `"a",` splits into a and an
    // empty string.
    if (i >= line.size()) return values;
    ++i;  // the comma
  }
}

// The apostrophe is dropped only before =, +, - or @, so "'=1" becomes "=1" while "'abc" keeps its
// apostrophe.
std::string WithoutFormulaGuard(std::string value) {
  if (value.size() >= 2 && value.front() == '\'' &&
      std::string_view("=+-@").find(value[1]) != std::string_view::npos)
    value.erase(0, 1);
  return value;
}

}  // namespace zlv
