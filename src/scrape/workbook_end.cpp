/*
 * PutWorkbook turns the journal at config.outFile into the workbook at config.workbook, and the
 * host records the stamp it was written with. A run that finished then has its record cleared and
 * its journal unlinked, in that order. A failure at either step leaves an error in the outcome.
 */
#include "scrape/workbook_end.h"

#include <unistd.h>

#include "scrape/run_temporaries.h"
#include "scrape/workbook_file.h"
#include "store/store.h"

namespace zlv {

void EndWorkbookRun(const RunConfig& config, RunHost& host, bool finished, RunOutcome& outcome) {
  // A CSV run has no workbook, and so nothing to do here.
  if (!config.workbook) return;
  // The ledger's three callbacks forward to the host, so each temporary the workbook makes is
  // noted, stamped and forgotten in the database.
  const TemporaryLedger ledger{[&host](const std::string& path) { host.NoteTemporary(path); },
                               [&host](const std::string& path, const FileStamp& identity) {
                                 host.TemporaryMade(path, identity);
                               },
                               [&host](const std::string& path) { host.ForgetTemporary(path); }};
  WorkbookResult written;
  try {
    written = PutWorkbook(ProgramFolder(config.programFolder), ledger, config.outFile,
                          *config.workbook, config.workbookStamp, config.workbookPlacementPending);
    if (written.Ok()) host.RecordWorkbookWritten(written.written);
  } catch (const StoreError& e) {
    // A database failure counts as a workbook that was not written.
    written.problem = std::string("データベースの処理に失敗しました（") + e.what() + "）。";
  }
  if (!written.Ok()) {
    const std::string kept = "ブックを書き込めませんでした: " + written.problem +
                             "\n取得した店舗情報は " + config.outFile.string() +
                             " に残っています。";
    // Joined to any earlier error rather than replacing it.
    outcome.error = outcome.error.empty() ? kept : outcome.error + "\n" + kept;
    outcome.fileUnwritten = true;
    return;
  }
  outcome.notes = WorkbookNotes(written);
  // An unfinished run keeps its record and journal so it can be resumed.
  if (!finished) return;
  // The record goes before the journal, so if clearing fails the journal stays with the record
  // that names it.
  try {
    host.ClearRunRecord();
  } catch (const StoreError& e) {
    outcome.error = std::string("データベースの処理に失敗しました（") + e.what() + "）";
    return;
  }
  ::unlink(config.outFile.c_str());
}

}  // namespace zlv
