// Reads back the record lines this program writes: quoted values separated by commas, a quote
// inside a value doubled. The reader is used on the program's own files only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zlv {

// Reads the quoted value whose opening quote is at line[open] into value, doubled quotes undone;
// returns the position after its closing quote, or npos when the line ends before one.
std::size_t ReadQuotedValue(std::string_view line, std::size_t open, std::string& value);

// The values of one line (its line end not included); a value that is not quoted is taken up
// to the next comma as it stands.
std::vector<std::string> SplitCsvLine(std::string_view line);

// The value as the text from the web had it: the formula guard's leading apostrophe removed.
std::string WithoutFormulaGuard(std::string value);

}  // namespace zlv
