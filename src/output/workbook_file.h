// The workbook of a run: written from the run's journal (the CSV file as a UTF-8 run writes it;
// one begun by an earlier version is the Shift_JIS one, told by its first bytes) in one go, every
// value a text cell, so that no text from the web is ever taken for a formula. The header row is
// bold and frozen, with an autofilter; the columns are as wide as their content (up to a limit);
// the detail page's address is a link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/program_files.h"
#include "output/run_temporaries.h"
#include "store/rows.h"

namespace zlv {

// A cell holds at most this many characters; a longer value is cut and counted.
inline constexpr std::size_t kLongestCellText = 32767;

// Why a workbook was not written.
enum class WorkbookFault {
  kNone,
  kJournal,     // the journal cannot be read (missing, not a regular file, unreadable)
  kNotTheRuns,  // the workbook's name holds a file the run did not write (or one saved again)
  kUnwritten,   // the workbook cannot be written there (its folder, its name, the disk)
};

struct WorkbookResult {
  std::string problem;  // why the workbook was not written (UTF-8 sentences naming the files)
  WorkbookFault fault = WorkbookFault::kNone;
  FileStamp written;   // the workbook as written (its temporary's, before the rename)
  int records = 0;     // the records written as rows
  int cutValues = 0;   // values cut to kLongestCellText
  int plainLinks = 0;  // detail addresses written as text (past the sheet's link limit)

  bool Ok() const { return problem.empty(); }
};

// Text as a cell is to show it: a run of text the format would read as the escape of a
// character (_x0041_ for "A") has its underscore escaped in turn, so that the cell shows the
// page's text.
std::string EscapedCellText(std::string_view text);

// Writes the workbook of the journal's records under a new name beside target (the temporary
// name is set and noted in the ledger), synced to the disk; the caller renames it onto target
// or removes it. A last record the journal holds only in part is left out.
WorkbookResult WriteWorkbookBeside(const TemporaryLedger& ledger,
                                   const std::filesystem::path& journal,
                                   const std::filesystem::path& target,
                                   std::filesystem::path& temporary);

// Why the workbook's name (shown, as the user gave it) no longer holds the workbook the run
// wrote last (expected): a link to another file, another file, the same file changed since
// (saved again). Empty when it does, when nothing is there, when the run has not written one
// yet (none expected) or when placementPending (a start that ended before its rename: the name
// still holds the file the user chose to replace).
std::string WorkbookNameProblem(const std::filesystem::path& shown,
                                const std::optional<FileStamp>& expected, bool placementPending);

// The workbook of the journal put in place at shown: the path checked as an output file of
// the folder (not one of its own files, a regular file or a new name) and against what the run
// wrote last (WorkbookNameProblem), written beside it and renamed onto it.
WorkbookResult PutWorkbook(const ProgramFolder& folder, const TemporaryLedger& ledger,
                           const std::filesystem::path& journal, const std::filesystem::path& shown,
                           const std::optional<FileStamp>& expected = std::nullopt,
                           bool placementPending = false);

// A line for the user about values cut or links written as text; empty when there were none.
std::string WorkbookNotes(const WorkbookResult& result);

}  // namespace zlv
