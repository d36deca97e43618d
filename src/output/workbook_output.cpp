/*
 * Builds the workbook output of a run: shops go to a CSV journal, and the workbook is rebuilt from
 * that journal at the run's end and put only over the file the run itself wrote. MakeBeside writes
 * a header-only workbook to a temporary beside the target. AfterStart renames that temporary into
 * place, and placementPending_ records whether the rename failed. Finish and Settle pass written_
 * and placementPending_ to PutWorkbook, so the workbook lands only on that stamped file. Settle
 * rebuilds an interrupted run from its record, checks the journal against the recorded mark, and
 * either writes the workbook, drops the run's history, or sets the journal aside.
 */
#include "output/workbook_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/regular_file.h"
#include "output/workbook_file.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

// The journal kept under a name of its own beside it (zlv_journal-YYYYMMDD-HHMMSS.csv), never
// over another file; empty when it could not be.
fs::path KeepJournalAside(const fs::path& journal) {
  // The name is the stem, a dash, the local-time stamp, then the extension. On a clash a suffix
  // follows: zlv_journal-<stamp>.csv, then zlv_journal-<stamp>-2.csv, up to -99, which makes 99
  // tries.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string suffix = attempt == 1 ? "" : "-" + std::to_string(attempt);
    const fs::path kept = journal.parent_path() / (journal.stem().string() + "-" + stamp + suffix +
                                                   journal.extension().string());
    // link fails with EEXIST when the name is taken, so an existing file is never replaced.
    // Dropping the old name afterwards leaves the content under kept alone.
    if (::link(journal.c_str(), kept.c_str()) == 0) {
      ::unlink(journal.c_str());
      return kept;
    }
    // Any failure other than a name clash ends the tries with an empty path.
    if (errno != EEXIST) return {};
  }
  return {};
}

// The journal as the record's mark knows it: its own regular file, not a link; why not, or
// empty.
std::string JournalProblem(const fs::path& journal, const std::optional<FileMark>& mark) {
  // Links are not followed, so a symbolic link at the journal's name fails to open instead of
  // reaching another file.
  RegularFile opened = RegularFile::Open(journal, kMaxRunFileBytes, "記録ファイル",
                                         {.followLinks = false, .advice = ""});
  if (!opened.IsOpen()) {
    if (opened.Missing()) return "記録ファイル " + journal.string() + " がありません。";
    return opened.Problem();
  }
  const std::optional<FileIdentity> identity = IdentityOfDescriptor(opened.Descriptor());
  // The check is skipped when either the mark or the descriptor's identity is absent, and the
  // journal then counts as the run's.
  if (mark && identity &&
      (static_cast<long long>(identity->device) != mark->device ||
       static_cast<long long>(identity->inode) != mark->inode))
    return "記録ファイル " + journal.string() + " は、この取得の記録ファイルではありません。";
  return {};
}

}  // namespace

// The journal comes from the record and may differ from the folder's; RecordedElsewhere tells
// which.
std::unique_ptr<RunOutput> WorkbookOutput::OfRecord(const ProgramFolder& folder,
                                                    const RunRecord& record) {
  auto output = std::make_unique<WorkbookOutput>(folder, record.outFile);
  output->journal_ = record.journal;
  output->written_ = record.workbook;
  output->historyStart_ = record.historyStart;
  output->mark_ = record.fileMark;
  return output;
}

std::string WorkbookOutput::MakeBeside(const fs::path& target, const TemporaryLedger& ledger) {
  target_ = target;
  // On a failure in the base class the workbook temporary is never written. On a workbook failure,
  // Abandon undoes both.
  if (std::string problem = RunOutput::MakeBeside(target, ledger); !problem.empty()) return problem;
  const WorkbookResult written =
      WriteWorkbookBeside(ledger, RunTemporary(), target_, workbookTemporary_);
  if (!written.Ok()) {
    Abandon(ledger);
    return written.problem;
  }
  // The stamp of the header-only workbook is what later puts must find at the name.
  written_ = written.written;
  return {};
}

void WorkbookOutput::Describe(RunRecord& record) const {
  record.format = std::string(FormatKey(Format()));
  record.journal = journal_.string();
  record.workbook = written_;
  record.fileMark = Mark();
}

void WorkbookOutput::AfterStart(const TemporaryLedger& ledger) {
  RunOutput::AfterStart(ledger);
  // If the rename fails, the temporary stays in the ledger and placementPending_ stays true, so
  // Finish or Settle can still place it. Once renamed, the temporary is the target and is
  // forgotten.
  placementPending_ = ::rename(workbookTemporary_.c_str(), target_.c_str()) != 0;
  if (!placementPending_) ForgetTemporary(ledger, workbookTemporary_);
}

void WorkbookOutput::Abandon(const TemporaryLedger& ledger) {
  RunOutput::Abandon(ledger);
  RemoveTemporary(ledger, workbookTemporary_);
  workbookTemporary_.clear();
}

std::string WorkbookOutput::RecordedElsewhere() const {
  if (journal_ == Folder().Journal()) return {};
  return "中断した取得の記録ファイル " + journal_.string() +
         " は、このプログラムフォルダの記録ファイルではありません。";
}

std::string WorkbookOutput::ContinueProblem(Store& store) {
  // A start whose temporary is still noted and present never placed its first workbook.
  placementPending_ = written_ && TemporaryStillThere(store, *written_);
  if (std::string problem = WorkbookNameProblem(UserFile(), written_, placementPending_);
      !problem.empty())
    return problem + "\nそのファイルを別の場所へ移してから、再開するか破棄してください。";
  return {};
}

CsvEncoding WorkbookOutput::EncodingOf(int fd) const {
  return CsvEncodingOfFile(fd, OutputFormat::kXlsx);
}

OutputEnd WorkbookOutput::Finish(const OutputLedger& ledger, bool finished) {
  // A journal gone from its name, or changed by another program, is not this run's to build
  // the workbook from. The drop takes this run's shops out of the history.
  const bool journalChanged = !ChangedElsewhere().empty();
  OutputEnd end = RunOutput::Finish(ledger, finished);
  if (journalChanged) {
    end.error += "\nブックは書き出していません。";
    return end;
  }
  WorkbookResult written;
  // A StoreError becomes the problem text, so the failure report below still runs.
  try {
    written = PutWorkbook(Folder(), ledger.temporaries, journal_, UserFile(), written_,
                          placementPending_);
    if (written.Ok()) {
      ledger.placed(written.written);
      // The new stamp replaces the old one, so the next put checks against the file just written.
      written_ = written.written;
      placementPending_ = false;
    }
  } catch (const StoreError& e) {
    written.problem = DatabaseFailureText(e) + "。";
  }
  if (!written.Ok()) {
    const std::string kept = "ブックを書き込めませんでした: " + written.problem +
                             "\n取得した店舗情報は " + journal_.string() + " に残っています。";
    // The text is added after any error the base Finish reported. The journal is kept.
    end.error = end.error.empty() ? kept : end.error + "\n" + kept;
    end.fileUnwritten = true;
    return end;
  }
  end.notes = WorkbookNotes(written);
  return end;
}

// Only the folder's own journal is ever removed, whatever a record names.
void WorkbookOutput::Retire() { ::unlink(Folder().Journal().c_str()); }

SettledOutput WorkbookOutput::Settle(Store& store, bool dropping) {
  SettledOutput settled;
  // A record naming another folder's journal is left as it is, with an empty result.
  if (!RecordedElsewhere().empty()) return settled;
  if (std::string problem = JournalProblem(journal_, mark_); !problem.empty()) {
    // The shops the history got from this run are in no file the user has: they go again.
    settled.message = "中断した取得のブックは書き出していません: " + problem;
    if (historyStart_) {
      // Entries after historyStart_ are removed from the history, so the next run fetches those
      // shops again.
      const int removed = store.RemoveHistoryAfter(*historyStart_);
      settled.message += "\nこの取得で履歴に加えた店舗 " + std::to_string(removed) +
                         " 件を履歴から外しました（次の取得でもう一度取得します）。";
    }
    return settled;
  }
  const bool pending = written_ && TemporaryStillThere(store, *written_);
  const WorkbookResult written =
      PutWorkbook(Folder(), TemporaryLedger::Of(store), journal_, UserFile(), written_, pending);
  if (written.Ok()) {
    store.RecordOutputPlaced(written.written);
    settled.message = "中断した取得のブック " + UserFile().string() + " は、それまでの店舗情報（" +
                      std::to_string(written.records) + " 件）で書き出しました。";
    return settled;
  }
  // Only a drop is refused when the file at the name is not the run's. Resuming falls through and
  // sets the journal aside.
  if (written.fault == WorkbookFault::kNotTheRuns && dropping) {
    settled.refusal = SettledOutput::Refusal::kNotTheRuns;
    settled.message = written.problem +
                      "\nそのファイルを別の場所へ移してから、もう一度破棄するか、続きから"
                      "再開してください。";
    return settled;
  }
  // The journal is set aside so a new run's journal at the folder's name cannot overwrite it. If
  // that fails, the refusal leaves it in place.
  const fs::path kept = KeepJournalAside(journal_);
  if (kept.empty()) {
    settled.refusal = SettledOutput::Refusal::kBlocked;
    settled.message = "中断した取得のブックを書き込めません: " + written.problem +
                      "\n取得した店舗情報は " + journal_.string() + " に残っています。";
    return settled;
  }
  settled.message = "中断した取得のブックを書き込めませんでした: " + written.problem +
                    "\n取得した店舗情報は " + kept.string() +
                    " に残しました（表計算ソフトで開けます）。";
  return settled;
}

}  // namespace zlv
