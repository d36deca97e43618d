#include "scrape/run_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "common/file_identity.h"
#include "common/regular_file.h"
#include "scrape/csv_file.h"
#include "scrape/genre_codes.h"
#include "scrape/own_files.h"
#include "scrape/run_file_mark.h"
#include "scrape/run_record.h"
#include "scrape/run_temporaries.h"
#include "scrape/workbook_file.h"

namespace zlv {

struct ResumeCheck {
  std::optional<RunRecord> record;
  int fd = -1;
  FileIdentity identity;
  RunFileCheck file;
  bool workbookPending = false;  // a start ended before its workbook's rename

  ~ResumeCheck() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

namespace fs = std::filesystem;

SessionResult Refuse(SessionRefusal refusal, std::string message) {
  return {refusal, std::move(message), {}};
}

// The new file could not be put in place inside the start's transaction (which it rolls back).
class PlacingFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string DatabaseText(const StoreError& e) {
  return std::string("データベースの処理に失敗しました（") + e.what() + "）";
}

// The walk's (postal code, genre) pairs hold the position a record says it reached.
bool PositionAmongTargets(Store& store, const RunSelection& selection, const RunPosition& at) {
  std::vector<TargetRow> targets;
  if (const auto* prefectures = std::get_if<PrefectureSelection>(&selection.areas)) {
    targets = store.TargetsByPrefecture(prefectures->keys);
  } else {
    const auto& cities = std::get<CitySelection>(selection.areas);
    targets = store.TargetsByCity(cities.prefectureKey, cities.names);
  }
  return std::any_of(targets.begin(), targets.end(), [&](const TargetRow& target) {
    return target.postNum == at.postNum && target.areaKey == at.areaKey &&
           target.cityKey == at.cityKey;
  });
}

// The journal a workbook run's record names, when it is this folder's: a record naming any
// other file is not followed.
bool IsFoldersJournal(const ProgramFolder& folder, const RunRecord& record) {
  return !record.journal.empty() && record.journal == folder.Journal().string();
}

// The journal kept under a name of its own beside it (zlv_journal-YYYYMMDD-HHMMSS.csv), never
// over another file; empty when it could not be.
fs::path KeepJournalAside(const fs::path& journal) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string suffix = attempt == 1 ? "" : "-" + std::to_string(attempt);
    const fs::path kept = journal.parent_path() / (journal.stem().string() + "-" + stamp + suffix +
                                                   journal.extension().string());
    if (::link(journal.c_str(), kept.c_str()) == 0) {
      ::unlink(journal.c_str());
      return kept;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// The journal as the record's mark knows it: its own regular file, not a link; why not, or
// empty.
std::string JournalProblem(const fs::path& journal, const RunRecord& record) {
  RegularFile opened = RegularFile::Open(journal, kMaxRunFileBytes, "記録ファイル",
                                         {.followLinks = false, .advice = ""});
  if (!opened.IsOpen()) {
    if (opened.Missing()) return "記録ファイル " + journal.string() + " がありません。";
    return opened.Problem();
  }
  const std::optional<FileIdentity> identity = IdentityOfDescriptor(opened.Descriptor());
  if (record.fileMark && identity &&
      (static_cast<long long>(identity->device) != record.fileMark->device ||
       static_cast<long long>(identity->inode) != record.fileMark->inode))
    return "記録ファイル " + journal.string() + " は、この取得の記録ファイルではありません。";
  return {};
}

std::string ResumeFileAdvice(const std::string& problem) {
  return problem +
         "\n元のファイルを同じ場所に戻してから再開するか、中断した取得を破棄してください。";
}

}  // namespace

RunEnd ClassifyEnd(const RunOutcome& outcome) {
  if (!outcome.error.empty()) return RunEnd::kFailed;
  if (outcome.cancelled) return RunEnd::kCancelled;
  return outcome.shopsWritten ? RunEnd::kRows : RunEnd::kNothing;
}

SessionResult RunSession::Start(const NewRun& run, const NetworkSettings& network) {
  // Every check first: nothing below changes anything until the database transaction.
  if (std::string problem = RunSettingsProblem(folder_.Root(), network); !problem.empty())
    return Refuse(SessionRefusal::kSettings, problem);
  if (run.outFile.empty())
    return Refuse(SessionRefusal::kOutputPath, "出力ファイルが指定されていません。");
  const UserFileTarget output = ResolveUserFile(run.outFile, "出力ファイル");
  if (!output.problem.empty()) return Refuse(SessionRefusal::kOutputPath, output.problem);
  if (std::string problem = OwnFileProblem(folder_, output, "出力ファイル"); !problem.empty())
    return Refuse(SessionRefusal::kOutputPath, problem);
  ReportFile report;
  if (run.reportFile) {
    if (std::string problem = report.Prepare(folder_, *run.reportFile, output.identity);
        !problem.empty())
      return Refuse(SessionRefusal::kReportPath, problem);
  }

  SessionResult interrupted = WriteInterruptedWorkbook(false);
  if (!interrupted.Ok()) return interrupted;
  const TemporaryLedger ledger = TemporaryLedger::Of(store_);
  try {
    RemoveLeftTemporaries(store_);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }

  // The new file, whole with its header, under a name of its own beside the target; a workbook
  // run's journal in the program folder, and its workbook (the header alone until the run ends).
  // Each temporary is noted in the database before it is made.
  const bool workbook = run.format == OutputFormat::kXlsx;
  const fs::path csvTarget = workbook ? folder_.Journal() : output.target;
  fs::path temporary;
  fs::path workbookTemporary;
  auto removeTemporaries = [&] {
    RemoveTemporary(ledger, temporary);
    RemoveTemporary(ledger, workbookTemporary);
  };
  auto file = std::make_shared<CsvFile>(CsvEncodingOf(run.format));
  WorkbookResult written;
  try {
    const int fd = CreateNotedBeside(ledger, csvTarget, temporary);
    if (fd < 0 || !file->ContinueDescriptor(fd) || !file->WriteCsvHeader() || !file->SyncToDisk()) {
      const int error = errno;
      removeTemporaries();
      return Refuse(SessionRefusal::kOutputInUse,
                    (workbook ? "記録ファイル " + csvTarget.string()
                              : "出力ファイル " + run.outFile.string()) +
                        " を作成できません（" + std::strerror(error) + "）。");
    }
    if (workbook) {
      written = WriteWorkbookBeside(ledger, temporary, output.target, workbookTemporary);
      if (!written.Ok()) {
        removeTemporaries();
        return Refuse(SessionRefusal::kOutputInUse, written.problem);
      }
    }
  } catch (const StoreError& e) {
    removeTemporaries();
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }

  RunRecord record = NewRunRecord(run.selection, run.outFile, run.keepHistory);
  record.format = std::string(FormatKey(run.format));
  if (workbook) {
    record.journal = folder_.Journal().string();
    record.workbook = written.written;
  }
  record.fileMark = file->Mark();
  try {
    store_.StartRun(record, !run.keepHistory, [&] {
      // The target may have changed since it was checked: it is put in place only if it
      // is still what was checked (a new name, or the same regular file).
      const UserFileTarget now = ResolveUserFile(run.outFile, "出力ファイル");
      if (!now.problem.empty() || now.identity != output.identity || now.target != output.target)
        throw PlacingFailed("出力ファイル " + run.outFile.string() + " が確認の後で変わりました。");
      // A workbook run's journal goes in place here; its workbook after the commit, so that a
      // kill in between leaves either the old workbook and no new run, or the new run, whose
      // workbook is still its noted temporary and is put in place at the run's end.
      if (::rename(temporary.c_str(), csvTarget.c_str()) != 0)
        throw PlacingFailed((workbook ? "記録ファイル " + csvTarget.string()
                                      : "出力ファイル " + run.outFile.string()) +
                            " を置き換えられません（" + std::strerror(errno) + "）。");
    });
  } catch (const PlacingFailed& e) {
    removeTemporaries();
    return Refuse(SessionRefusal::kOutputInUse, e.what());
  } catch (const StoreError& e) {
    removeTemporaries();
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }
  ForgetTemporary(ledger, temporary);
  bool placementPending = false;
  if (workbook) {
    placementPending = ::rename(workbookTemporary.c_str(), output.target.c_str()) != 0;
    if (!placementPending) ForgetTemporary(ledger, workbookTemporary);
  }
  // A journal a replaced workbook run left has its workbook written: it is not needed now.
  if (!workbook) ::unlink(folder_.Journal().c_str());
  config_ = RunConfig{};
  config_.programFolder = folder_.Root();
  config_.outFile = workbook ? folder_.Journal() : run.outFile;
  config_.network = network;
  config_.selection = run.selection;
  config_.output = file;
  config_.format = run.format;
  if (workbook) {
    config_.workbook = run.outFile;
    config_.workbookStamp = written.written;
    config_.workbookPlacementPending = placementPending;
  }
  report_ = std::move(report);
  return interrupted;
}

std::optional<PendingRun> RunSession::Pending() {
  std::optional<RunRecord> record = store_.LoadRunRecord();
  if (!record) return std::nullopt;
  PendingRun pending{*record, SelectionFromJson(record->selection),
                     RunRecordProblem(*record, store_)};
  return pending;
}

std::string RunSession::ForgetJournalsShops(const RunRecord& record, const std::string& why) {
  std::string notice = "中断した取得のブックは書き出していません: " + why;
  if (!record.historyStart) return notice;
  const int removed = store_.RemoveHistoryAfter(*record.historyStart);
  return notice + "\nこの取得で履歴に加えた店舗 " + std::to_string(removed) +
         " 件を履歴から外しました（次の取得でもう一度取得します）。";
}

SessionResult RunSession::WriteInterruptedWorkbook(bool dropping) {
  const fs::path journal = folder_.Journal();
  SessionResult result;
  try {
    const std::optional<RunRecord> record = store_.LoadRunRecord();
    if (!record || !IsFoldersJournal(folder_, *record)) return {};
    if (std::string problem = JournalProblem(journal, *record); !problem.empty()) {
      result.notice = ForgetJournalsShops(*record, problem);
      return result;
    }
    const bool pending = record->workbook && TemporaryStillThere(store_, *record->workbook);
    const WorkbookResult written = PutWorkbook(folder_, TemporaryLedger::Of(store_), journal,
                                               record->outFile, record->workbook, pending);
    if (written.Ok()) {
      store_.RecordWorkbookWritten(written.written);
      result.notice = "中断した取得のブック " + record->outFile + " は、それまでの店舗情報（" +
                      std::to_string(written.records) + " 件）で書き出しました。";
      return result;
    }
    if (written.fault == WorkbookFault::kNotTheRuns && dropping) {
      return Refuse(SessionRefusal::kResumeFile,
                    written.problem +
                        "\nそのファイルを別の場所へ移してから、もう一度破棄するか、続きから"
                        "再開してください。");
    }
    const fs::path kept = KeepJournalAside(journal);
    if (kept.empty()) {
      return Refuse(SessionRefusal::kOutputInUse,
                    "中断した取得のブックを書き込めません: " + written.problem +
                        "\n取得した店舗情報は " + journal.string() + " に残っています。");
    }
    result.notice = "中断した取得のブックを書き込めませんでした: " + written.problem +
                    "\n取得した店舗情報は " + kept.string() +
                    " に残しました（表計算ソフトで開けます）。";
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }
  return result;
}

SessionResult RunSession::Drop() {
  SessionResult written = WriteInterruptedWorkbook(true);
  if (!written.Ok()) return written;
  try {
    store_.ClearRunRecord();
    RemoveLeftTemporaries(store_);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }
  ::unlink(folder_.Journal().c_str());
  return written;
}

SessionResult RunSession::Verify(const NetworkSettings& network, ResumeCheck& check) {
  try {
    check.record = store_.LoadRunRecord();
    if (!check.record) {
      return Refuse(SessionRefusal::kNothingToResume,
                    "このプログラムフォルダ（" + folder_.Root().string() +
                        "）には続きから再開できる取得がありません。");
    }
    if (std::string problem = RunRecordProblem(*check.record, store_); !problem.empty())
      return Refuse(SessionRefusal::kInvalidRecord, problem);
    RunConfig config;
    config.programFolder = folder_.Root();
    ContinueRun(*check.record, config);
    if (check.record->position &&
        !PositionAmongTargets(store_, config.selection, *check.record->position)) {
      return Refuse(
          SessionRefusal::kInvalidRecord,
          "中断した位置（郵便番号 " + check.record->position->postNum +
              "）が取得対象の中に見つかりません。郵便番号テーブルが作り直された可能性があります。");
    }
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }
  if (std::string problem = RunSettingsProblem(folder_.Root(), network); !problem.empty())
    return Refuse(SessionRefusal::kSettings, problem);

  // A workbook run appends to its journal; its workbook is written again at the end, so its
  // path must still take one, but it need not be there.
  const bool workbook = !check.record->journal.empty();
  if (workbook && !IsFoldersJournal(folder_, *check.record)) {
    return Refuse(SessionRefusal::kInvalidRecord,
                  "中断した取得の記録ファイル " + check.record->journal +
                      " は、このプログラムフォルダの記録ファイルではありません。");
  }
  const UserFileTarget output = ResolveUserFile(check.record->outFile, "出力ファイル");
  if (!output.problem.empty())
    return Refuse(SessionRefusal::kResumeFile, ResumeFileAdvice(output.problem));
  if (workbook) {
    try {
      check.workbookPending =
          check.record->workbook && TemporaryStillThere(store_, *check.record->workbook);
    } catch (const StoreError& e) {
      return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
    }
    if (std::string problem = WorkbookNameProblem(check.record->outFile, check.record->workbook,
                                                  check.workbookPending);
        !problem.empty())
      return Refuse(SessionRefusal::kResumeFile,
                    problem + "\nそのファイルを別の場所へ移してから、再開するか破棄してください。");
  }
  if (std::string problem = OwnFileProblem(folder_, output, "出力ファイル"); !problem.empty())
    return Refuse(SessionRefusal::kInvalidRecord, problem);
  const fs::path shown = workbook ? folder_.Journal() : fs::path(check.record->outFile);
  const std::string what = workbook ? "中断した取得の記録ファイル " : "中断した取得の出力ファイル ";
  if (!workbook && !output.exists)
    return Refuse(SessionRefusal::kResumeFile,
                  ResumeFileAdvice(what + shown.string() + " が見つかりません。"));
  // Opened without following a link swapped in since, without waiting on a pipe, and bounded
  // in size; then judged again on the descriptor itself.
  const fs::path& opened = workbook ? shown : output.target;
  RegularFile runFile = RegularFile::Open(opened, kMaxRunFileBytes, what.substr(0, what.size() - 1),
                                          {.write = true, .followLinks = false, .advice = ""});
  if (!runFile.IsOpen()) {
    // Named as the user knows it, not by the name its links led to.
    std::string problem = runFile.Problem();
    if (problem.rfind(what + opened.string(), 0) == 0)
      problem.replace(0, what.size() + opened.string().size(), what + shown.string());
    return Refuse(SessionRefusal::kResumeFile, ResumeFileAdvice(problem));
  }
  check.fd = runFile.Release();
  const std::optional<FileIdentity> identity = IdentityOfDescriptor(check.fd);
  if (!identity || (!workbook && IsOwnFile(folder_, *identity))) {
    return Refuse(SessionRefusal::kResumeFile,
                  ResumeFileAdvice(what + shown.string() + " は通常のファイルではありません。"));
  }
  // The report is kept apart from the file the user reads.
  check.identity = workbook ? output.identity : *identity;
  const OutputFormat format =
      FormatFromKey(check.record->format.empty() ? "csv" : check.record->format)
          .value_or(OutputFormat::kCsv);
  if (check.record->fileMark) {
    check.file =
        CheckRunFile(check.fd, *check.record->fileMark, shown, CsvEncodingOfFile(check.fd, format));
    if (!check.file.problem.empty())
      return Refuse(SessionRefusal::kResumeFile, ResumeFileAdvice(check.file.problem));
    // Every shop the history got since the mark has its record beyond the mark: records
    // deleted by hand would otherwise be lost, their shops counted as written.
    try {
      const std::set<std::string> inFile(check.file.shopsBeyondMark.begin(),
                                         check.file.shopsBeyondMark.end());
      int missing = 0;
      for (const std::string& shop : store_.ShopsRecordedAfter(check.record->fileMark->historyMark))
        missing += inFile.count(shop) == 0;
      if (missing > 0) {
        return Refuse(
            SessionRefusal::kResumeFile,
            ResumeFileAdvice("出力ファイル " + shown.string() + " から、書き込んだ店舗の行 " +
                             std::to_string(missing) + " 件がなくなっています。"));
      }
    } catch (const StoreError& e) {
      return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
    }
  }
  return {};
}

SessionResult RunSession::CheckResume(const NetworkSettings& network) {
  ResumeCheck check;
  return Verify(network, check);
}

SessionResult RunSession::Resume(const NetworkSettings& network,
                                 const std::optional<fs::path>& reportFile) {
  ResumeCheck check;
  if (SessionResult result = Verify(network, check); !result.Ok()) return result;
  ReportFile report;
  if (reportFile) {
    if (std::string problem = report.Prepare(folder_, *reportFile, check.identity);
        !problem.empty())
      return Refuse(SessionRefusal::kReportPath, problem);
  }
  RunConfig config;
  config.programFolder = folder_.Root();
  config.network = network;
  ContinueRun(*check.record, config);
  try {
    // Records on the disk whose history rows a kill kept from being written; a shop written
    // without its details stays out of the history.
    std::vector<std::string> found;
    const std::set<std::string> withoutDetails(check.record->shopsWithoutDetails.begin(),
                                               check.record->shopsWithoutDetails.end());
    for (const std::string& shop : check.file.shopsBeyondMark)
      if (withoutDetails.count(shop) == 0) found.push_back(shop);
    store_.RecordShopsFound(found);
    RemoveLeftTemporaries(store_);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseText(e));
  }
  const int fd = std::exchange(check.fd, -1);
  auto file = std::make_shared<CsvFile>(CsvEncodingOfFile(fd, config.format));
  if (!file->ContinueDescriptor(fd)) {
    return Refuse(SessionRefusal::kResumeFile,
                  ResumeFileAdvice("中断した取得の出力ファイル " + config.outFile.string() +
                                   " を開けません（" + std::strerror(errno) + "）。"));
  }
  config.resume->counts.rowsWritten = file->RecordCount();
  config.output = file;
  config.workbookStamp = check.record->workbook;
  config.workbookPlacementPending = check.workbookPending;
  config_ = std::move(config);
  report_ = std::move(report);
  return {};
}

std::string RunSession::WriteReport(const std::string& json) {
  if (!report_.Ready()) return {};
  return report_.Commit(json);
}

}  // namespace zlv
