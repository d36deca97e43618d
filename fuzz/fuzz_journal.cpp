// The workbook written from a journal holding any bytes: the journal a workbook run appends to
// lies in the program's folder, where anyone who can write the folder can edit it. The
// workbook is made beside a target in a scratch folder and removed again; the ledger notes
// nothing. No rows are made from nothing: never more records than the journal has line ends,
// never more detail addresses left as text than records.
//
// The writer silences the standard error while the workbook library runs: a sanitizer's report
// from inside it is lost, the failing input is still kept. Rerun that input with
// ASAN_OPTIONS=log_path=FILE to read the report.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/run_temporaries.h"
#include "output/workbook_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zlv-fuzz-journal-" + std::to_string(getpid()));
  static const zlv::TemporaryLedger ledger{[](const std::string&) {},
                                           [](const std::string&, const zlv::FileStamp&) {},
                                           [](const std::string&) {}};
  std::filesystem::create_directories(folder);
  const std::filesystem::path journal = folder / "zlv_journal.csv";
  {
    std::ofstream out(journal, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::path temporary;
  const zlv::WorkbookResult result =
      zlv::WriteWorkbookBeside(ledger, journal, folder / "out.xlsx", temporary);
  if (!temporary.empty()) std::filesystem::remove(temporary);
  const auto lineEnds = static_cast<int>(std::count(data, data + size, '\n'));
  if (result.records < 0 || result.records > lineEnds) __builtin_trap();
  if (result.plainLinks < 0 || result.plainLinks > result.records) __builtin_trap();
  if (result.Ok() == temporary.empty()) __builtin_trap();
  zlv::WorkbookNotes(result);
  return 0;
}
