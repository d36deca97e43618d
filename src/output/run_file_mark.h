// The output file as a resume finds it, against the mark the run kept after its last finished
// pair: still the run's own file (its header, its length, its last record), and the records
// written after that mark, whose shops the history may not hold yet (a kill between a record
// and its history row).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "output/csv_file.h"
#include "store/rows.h"

namespace zlv {

// Now, as ISO 8601 UTC.
std::string UtcTimestamp();

// The line (its line end included) that ends at byte end of the open file; empty when end is 0
// or the bytes cannot be read.
std::string LastLineBefore(int fd, long long end);

struct RunFileCheck {
  std::string problem;  // why the file cannot be continued (UTF-8, names the file); else empty
  // Shop IDs (CP932) of the whole records beyond the mark, in file order.
  std::vector<std::string> shopsBeyondMark;
};

// Reads the open file fd (shown names it in messages) against mark; the file holds its lines in
// encoding.
RunFileCheck CheckRunFile(int fd, const FileMark& mark, const std::filesystem::path& shown,
                          CsvEncoding encoding = CsvEncoding::kCp932);

// The shop ID of a record line as the file holds it (the first quoted value, its doubled quotes
// and the formula guard's apostrophe undone); empty when the line is not such a record.
std::string ShopIdOfRecord(std::string_view line);

}  // namespace zlv
