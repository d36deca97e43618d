#include "output/csv_output.h"

#include <unistd.h>

namespace zlv {

void CsvOutput::Describe(RunRecord& record) const {
  record.format = std::string(FormatKey(Format()));
  record.journal.clear();
  record.fileMark = Mark();
}

void CsvOutput::AfterStart(const TemporaryLedger& ledger) {
  RunOutput::AfterStart(ledger);
  // A journal a replaced workbook run left has its workbook written: it is not needed now.
  ::unlink(Folder().Journal().c_str());
}

}  // namespace zlv
