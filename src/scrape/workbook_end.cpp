#include "scrape/workbook_end.h"

#include <unistd.h>

#include "scrape/workbook_file.h"
#include "store/store.h"

namespace zlv {

void EndWorkbookRun(const RunConfig& config, RunHost& host, bool finished, RunOutcome& outcome) {
  if (!config.workbook) return;
  const WorkbookResult written =
      PutWorkbook(ProgramFolder(config.programFolder), config.outFile, *config.workbook);
  if (!written.Ok()) {
    const std::string kept = "ブックを書き込めませんでした: " + written.problem +
                             "\n取得した店舗情報は " + config.outFile.string() +
                             " に残っています。";
    outcome.error = outcome.error.empty() ? kept : outcome.error + "\n" + kept;
    return;
  }
  outcome.notes = WorkbookNotes(written);
  if (!finished) return;
  try {
    host.ClearRunRecord();
  } catch (const StoreError& e) {
    outcome.error = std::string("データベースの処理に失敗しました（") + e.what() + "）";
    return;
  }
  ::unlink(config.outFile.c_str());
}

}  // namespace zlv
