// The workbook of a run: written from the run's journal (the CSV file as a UTF-8 run writes it;
// one begun by an earlier version is the Shift_JIS one, told by its first bytes) in one go, every
// value a text cell, so that no text from the web is ever taken for a formula. The header row is
// bold and frozen, with an autofilter; the columns are as wide as their content (up to a limit);
// the detail page's address is a link.
#pragma once

#include <filesystem>
#include <string>

#include "common/program_files.h"

namespace zlv {

// A cell holds at most this many characters; a longer value is cut and counted.
inline constexpr std::size_t kLongestCellText = 32767;

struct WorkbookResult {
  std::string problem;  // why the workbook was not written (UTF-8 sentences naming the files)
  int records = 0;      // the records written as rows
  int cutValues = 0;    // values cut to kLongestCellText
  int plainLinks = 0;   // detail addresses written as text (past the sheet's link limit)

  bool Ok() const { return problem.empty(); }
};

// Writes the workbook of the journal's records under a new name beside target (the temporary
// name is set), synced to the disk; the caller renames it onto target or removes it.
WorkbookResult WriteWorkbookBeside(const std::filesystem::path& journal,
                                   const std::filesystem::path& target,
                                   std::filesystem::path& temporary);

// The workbook of the journal put in place at shown: the path checked as an output file of
// the folder (not one of its own files, a regular file or a new name), written beside it and
// renamed onto it.
WorkbookResult PutWorkbook(const ProgramFolder& folder, const std::filesystem::path& journal,
                           const std::filesystem::path& shown);

// A line for the user about values cut or links written as text; empty when there were none.
std::string WorkbookNotes(const WorkbookResult& result);

}  // namespace zlv
