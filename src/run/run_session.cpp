/*
 * Carries out the run protocol for both front ends. Start checks everything and settles any
 * interrupted run's output. It then makes the new file beside its target and commits the record
 * and the history in one store transaction, with the rename last inside it. Resume goes through
 * Verify: the record, the settings, the run file opened and matched against its mark, and the
 * shops beyond the mark. It then updates the history and hands the open descriptor to the output.
 * config_ and report_ are replaced only when Start or Resume goes ahead; Config and WriteReport
 * read them afterwards.
 */
#include "run/run_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "common/file_identity.h"
#include "common/regular_file.h"
#include "output/own_files.h"
#include "output/run_file_mark.h"
#include "output/run_output.h"
#include "output/run_temporaries.h"
#include "portal/genre_codes.h"
#include "run/run_record.h"

namespace zlv {

// Carries Verify's findings into Resume. It owns the run file's descriptor until Resume hands it
// to the output; if Verify refuses or only CheckResume ran, the destructor closes it. file holds
// CheckRunFile's result and is filled only when the record has a mark.
struct ResumeCheck {
  std::optional<RunRecord> record;
  std::unique_ptr<RunOutput> output;
  int fd = -1;
  FileIdentity identity;
  RunFileCheck file;

  ~ResumeCheck() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

namespace fs = std::filesystem;

// A refusal carries no notice.
SessionResult Refuse(SessionRefusal refusal, std::string message) {
  return {refusal, std::move(message), {}};
}

// The new file could not be put in place inside the start's transaction (which it rolls back).
class PlacingFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The walk's (postal code, genre) pairs hold the position a record says it reached.
bool PositionAmongTargets(Store& store, const RunSelection& selection, const RunPosition& at) {
  // Rebuilds the target list the walk would use from the selection and matches postal code, area
  // key and city key. The genre is already checked by RunRecordProblem. A rebuilt postal table can
  // drop the position.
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

std::string ResumeFileAdvice(const std::string& problem) {
  return problem +
         "\n元のファイルを同じ場所に戻してから再開するか、中断した取得を破棄してください。";
}

}  // namespace

// The checks run in order, so an error with cancelled set is kFailed. cancelAsked alone makes a
// run without error kCancelled, even when its outcome shows no cancel.
RunEnd ClassifyEnd(const RunOutcome& outcome, bool cancelAsked) {
  if (!outcome.error.empty()) return RunEnd::kFailed;
  if (outcome.cancelled || cancelAsked) return RunEnd::kCancelled;
  return outcome.shopsWritten ? RunEnd::kRows : RunEnd::kNothing;
}

SessionResult RunSession::Start(const NewRun& run, const NetworkSettings& network) {
  // Every check first: nothing below changes anything until the database transaction.
  if (std::string problem = RunSettingsProblem(folder_.Root(), network); !problem.empty())
    return Refuse(SessionRefusal::kSettings, problem);
  if (run.outFile.empty())
    return Refuse(SessionRefusal::kOutputPath, "出力ファイルが指定されていません。");
  // The identity and resolved target kept here are compared again inside the transaction, to catch
  // a file swapped in meanwhile.
  const UserFileTarget target = ResolveUserFile(run.outFile, "出力ファイル");
  if (!target.problem.empty()) return Refuse(SessionRefusal::kOutputPath, target.problem);
  if (std::string problem = OwnFileProblem(folder_, target, "出力ファイル"); !problem.empty())
    return Refuse(SessionRefusal::kOutputPath, problem);
  ReportFile report;
  if (run.reportFile) {
    // The report path is prepared against the output target's identity.
    if (std::string problem = report.Prepare(folder_, *run.reportFile, target.identity);
        !problem.empty())
      return Refuse(SessionRefusal::kReportPath, problem);
  }

  SessionResult interrupted;
  try {
    // With dropping false, an interrupted run's output is settled before a new run replaces its
    // record. A refusal stops the start; otherwise its notice travels in interrupted, which Start
    // returns at the end.
    interrupted = SettleInterrupted(InterruptedOutput().get(), false);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  if (!interrupted.Ok()) return interrupted;
  const TemporaryLedger ledger = TemporaryLedger::Of(store_);
  std::shared_ptr<RunOutput> output = NewRunOutput(run.format, folder_, run.outFile);
  try {
    // Temporaries left by an earlier kill are removed before new ones are made, both being tracked
    // through the store's ledger.
    RemoveLeftTemporaries(store_);
    // The new files, whole with their header, under names of their own beside their targets.
    if (std::string problem = output->MakeBeside(target.target, ledger); !problem.empty())
      return Refuse(SessionRefusal::kOutputInUse, problem);
  } catch (const StoreError& e) {
    // A database failure may come after files were made, so they are abandoned through the ledger.
    output->Abandon(ledger);
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }

  RunRecord record = NewRunRecord(run.selection, run.outFile, run.keepHistory);
  // The output adds its own fields to the record before the record is stored.
  output->Describe(record);
  try {
    // The callback runs inside the transaction that clears the history (unless it is kept) and
    // writes the record. A PlacingFailed thrown from it rolls everything back, so the old file,
    // history and record stay as they were.
    store_.StartRun(record, !run.keepHistory, [&] {
      // The target may have changed since it was checked: it is put in place only if it
      // is still what was checked (a new name, or the same regular file).
      const UserFileTarget now = ResolveUserFile(run.outFile, "出力ファイル");
      // The target and its identity must both be unchanged. A file created at a name that was new,
      // or a different file put at the path, refuses the start.
      if (!now.problem.empty() || now.identity != target.identity || now.target != target.target)
        throw PlacingFailed("出力ファイル " + run.outFile.string() + " が確認の後で変わりました。");
      if (std::string problem = output->PutInPlace(); !problem.empty())
        throw PlacingFailed(problem);
    });
  } catch (const PlacingFailed& e) {
    output->Abandon(ledger);
    return Refuse(SessionRefusal::kOutputInUse, e.what());
  } catch (const StoreError& e) {
    output->Abandon(ledger);
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  output->AfterStart(ledger);
  // Assigning a fresh RunConfig drops any resume point left by an earlier run.
  config_ = RunConfig{};
  config_.programFolder = folder_.Root();
  config_.network = network;
  config_.selection = run.selection;
  config_.output = std::move(output);
  report_ = std::move(report);
  return interrupted;
}

std::optional<PendingRun> RunSession::Pending() {
  // A StoreError from the load or from RunRecordProblem reaches the caller. An unreadable
  // selection yields nullopt here, with problem saying why.
  std::optional<RunRecord> record = store_.LoadRunRecord();
  if (!record) return std::nullopt;
  PendingRun pending{*record, SelectionFromJson(record->selection),
                     RunRecordProblem(*record, store_)};
  return pending;
}

std::unique_ptr<RunOutput> RunSession::InterruptedOutput() {
  const std::optional<RunRecord> record = store_.LoadRunRecord();
  if (!record) return nullptr;
  // The damage text is dropped: a record that cannot describe its output gives nullptr, and
  // callers then have nothing to settle.
  std::string damage;
  return RecordedRunOutput(folder_, *record, damage);
}

SessionResult RunSession::SettleInterrupted(RunOutput* interrupted, bool dropping) {
  if (!interrupted) return {};
  try {
    const SettledOutput settled = interrupted->Settle(store_, dropping);
    // Only kNotTheRuns and kBlocked refuse. Any other message goes ahead as a notice.
    switch (settled.refusal) {
      case SettledOutput::Refusal::kNotTheRuns:
        return Refuse(SessionRefusal::kResumeFile, settled.message);
      case SettledOutput::Refusal::kBlocked:
        return Refuse(SessionRefusal::kOutputInUse, settled.message);
      case SettledOutput::Refusal::kNone:
        break;
    }
    SessionResult result;
    result.notice = settled.message;
    return result;
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
}

SessionResult RunSession::Drop() {
  std::unique_ptr<RunOutput> interrupted;
  try {
    interrupted = InterruptedOutput();
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  // The order matters: settle first, then clear the record and its temporaries, and retire the
  // output only once the record is gone. A database failure in between leaves the output unretired
  // while its record remains.
  SessionResult settled = SettleInterrupted(interrupted.get(), true);
  if (!settled.Ok()) return settled;
  try {
    store_.ClearRunRecord();
    RemoveLeftTemporaries(store_);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  if (interrupted) interrupted->Retire();
  return settled;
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
    // The result is not needed: RunRecordProblem has already refused a selection that cannot be
    // read. This call only fills config.selection for the position check.
    ContinueRun(*check.record, config);
    if (check.record->position &&
        !PositionAmongTargets(store_, config.selection, *check.record->position)) {
      return Refuse(
          SessionRefusal::kInvalidRecord,
          "中断した位置（郵便番号 " + check.record->position->postNum +
              "）が取得対象の中に見つかりません。郵便番号テーブルが作り直された可能性があります。");
    }
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  if (std::string problem = RunSettingsProblem(folder_.Root(), network); !problem.empty())
    return Refuse(SessionRefusal::kSettings, problem);

  std::string damage;
  check.output = RecordedRunOutput(folder_, *check.record, damage);
  if (!check.output) return Refuse(SessionRefusal::kInvalidRecord, damage);
  RunOutput& output = *check.output;
  if (std::string problem = output.RecordedElsewhere(); !problem.empty())
    return Refuse(SessionRefusal::kInvalidRecord, problem);
  const UserFileTarget userFile = ResolveUserFile(check.record->outFile, "出力ファイル");
  if (!userFile.problem.empty())
    return Refuse(SessionRefusal::kResumeFile, ResumeFileAdvice(userFile.problem));
  try {
    if (std::string problem = output.ContinueProblem(store_); !problem.empty())
      return Refuse(SessionRefusal::kResumeFile, problem);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  if (std::string problem = OwnFileProblem(folder_, userFile, "出力ファイル"); !problem.empty())
    return Refuse(SessionRefusal::kInvalidRecord, problem);
  const fs::path shown = output.RunFile();
  const std::string what = output.RunFileRole() + " ";
  // Only a run file that is the user's own must already exist at the user's path.
  if (output.RunFileIsUsers() && !userFile.exists)
    return Refuse(SessionRefusal::kResumeFile,
                  ResumeFileAdvice(what + shown.string() + " が見つかりません。"));
  // Opened without following a link swapped in since, without waiting on a pipe, and bounded
  // in size; then judged again on the descriptor itself. The user's own file is opened where
  // its links lead.
  const fs::path opened = output.RunFileIsUsers() ? userFile.target : shown;
  // The open allows writing, does not follow links, and refuses a file larger than
  // kMaxRunFileBytes.
  RegularFile runFile = RegularFile::Open(opened, kMaxRunFileBytes, output.RunFileRole(),
                                          {.write = true, .followLinks = false, .advice = ""});
  if (!runFile.IsOpen()) {
    // Named as the user knows it, not by the name its links led to.
    std::string problem = runFile.Problem();
    // A message that starts with the link-resolved name gets the name the user knows instead. For
    // example, "出力ファイル /real/a.csv …" becomes "出力ファイル /link/a.csv …" when shown is /link/a.csv.
    if (problem.rfind(what + opened.string(), 0) == 0)
      problem.replace(0, what.size() + opened.string().size(), what + shown.string());
    return Refuse(SessionRefusal::kResumeFile, ResumeFileAdvice(problem));
  }
  // From here the descriptor belongs to check; a later refusal closes it through the ResumeCheck
  // destructor.
  check.fd = runFile.Release();
  const std::optional<FileIdentity> identity = IdentityOfDescriptor(check.fd);
  // Refused when the descriptor has no identity, or when the user's file turns out to be one of
  // the program folder's own files.
  if (!identity || (output.RunFileIsUsers() && IsOwnFile(folder_, *identity))) {
    return Refuse(SessionRefusal::kResumeFile,
                  ResumeFileAdvice(what + shown.string() + " は通常のファイルではありません。"));
  }
  // The report is kept apart from the file the user reads.
  check.identity = output.UserFileIdentity(*identity, userFile.identity);
  // Without a mark, the file's contents are not checked and check.file is left as constructed.
  if (!check.record->fileMark) return {};
  check.file = CheckRunFile(check.fd, *check.record->fileMark, shown, output.EncodingOf(check.fd));
  if (!check.file.problem.empty())
    return Refuse(SessionRefusal::kResumeFile, ResumeFileAdvice(check.file.problem));
  return CheckShopsBeyondMark(check, shown);
}

// Every shop the history got since the mark has its record beyond the mark: records deleted by
// hand would otherwise be lost, their shops counted as written.
SessionResult RunSession::CheckShopsBeyondMark(const ResumeCheck& check, const fs::path& shown) {
  try {
    const std::set<std::string> inFile(check.file.shopsBeyondMark.begin(),
                                       check.file.shopsBeyondMark.end());
    int missing = 0;
    // Each history entry after the mark counts as missing when no record beyond the mark carries
    // its ID. For example, three shops in the history against two of them in the file gives one
    // missing. Verify calls this only when the record has a fileMark.
    for (const std::string& shop : store_.ShopsRecordedAfter(check.record->fileMark->historyMark))
      missing += inFile.count(shop) == 0;
    if (missing > 0) {
      return Refuse(
          SessionRefusal::kResumeFile,
          ResumeFileAdvice("出力ファイル " + shown.string() + " から、書き込んだ店舗の行 " +
                           std::to_string(missing) + " 件がなくなっています。"));
    }
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  return {};
}

// A shop the run kept as written without details after the mark, whose record is not beyond the
// mark: a kill came between the two. It is forgotten, so that the resumed run collects it.
void RunSession::ForgetUnwrittenShopsWithoutDetails(const ResumeCheck& check, ResumePoint& resume) {
  // A negative withoutDetailsMark means there is nothing to compare. Forgotten shops are removed
  // from both the store and the resume point, so the two stay in step.
  if (!check.record->fileMark || check.record->fileMark->withoutDetailsMark < 0) return;
  const std::set<std::string> inFile(check.file.shopsBeyondMark.begin(),
                                     check.file.shopsBeyondMark.end());
  std::vector<std::string> unwritten;
  for (const std::string& shop :
       store_.ShopsWithoutDetailsAfter(check.record->fileMark->withoutDetailsMark))
    if (inFile.count(shop) == 0) unwritten.push_back(shop);
  if (unwritten.empty()) return;
  store_.ForgetShopsWithoutDetails(unwritten);
  const std::set<std::string> forgotten(unwritten.begin(), unwritten.end());
  std::erase_if(resume.shopsWithoutDetails,
                [&](const std::string& shop) { return forgotten.count(shop) > 0; });
}

SessionResult RunSession::CheckResume(const NetworkSettings& network) {
  ResumeCheck check;
  // The check is discarded, and its destructor closes any descriptor Verify opened.
  return Verify(network, check);
}

// A run left unfinished is asked of the same check a resume makes, with the run's own
// connection settings: whether its record and file still allow it is what counts.
RunEndAnswer RunSession::AnswerEnd(const RunOutcome& outcome, bool cancelAsked) {
  RunEndAnswer answer;
  answer.end = ClassifyEnd(outcome, cancelAsked);
  // Only cancelled or failed runs are checked, against config_.network, the settings of the run
  // that just ended. kNothingToResume leaves whyNotResumable empty.
  if (answer.end != RunEnd::kCancelled && answer.end != RunEnd::kFailed) return answer;
  const SessionResult check = CheckResume(config_.network);
  answer.resumable = check.Ok();
  if (!check.Ok() && check.refusal != SessionRefusal::kNothingToResume)
    answer.whyNotResumable = check.message;
  return answer;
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
  // Verify has already proven the record readable, so config.resume is set here and can be
  // dereferenced below.
  ContinueRun(*check.record, config);
  try {
    // Records on the disk whose history rows a kill kept from being written; a shop written
    // without its details stays out of the history.
    std::vector<std::string> found;
    const std::set<std::string> withoutDetails(check.record->shopsWithoutDetails.begin(),
                                               check.record->shopsWithoutDetails.end());
    // Shops beyond the mark go into the history, except those the record keeps as written without
    // details, which stay out of it.
    for (const std::string& shop : check.file.shopsBeyondMark)
      if (withoutDetails.count(shop) == 0) found.push_back(shop);
    store_.RecordShopsFound(found);
    ForgetUnwrittenShopsWithoutDetails(check, *config.resume);
    RemoveLeftTemporaries(store_);
  } catch (const StoreError& e) {
    return Refuse(SessionRefusal::kDatabase, DatabaseFailureText(e));
  }
  // Setting check.fd to -1 keeps the destructor from closing the descriptor now passed to
  // Continue.
  const int fd = std::exchange(check.fd, -1);
  if (!check.output->Continue(fd)) {
    return Refuse(
        SessionRefusal::kResumeFile,
        ResumeFileAdvice(check.output->RunFileRole() + " " + check.output->RunFile().string() +
                         " を開けません（" + std::strerror(errno) + "）。"));
  }
  // The written-row count is taken from the run file as it now stands, replacing the recorded
  // count.
  config.resume->counts.rowsWritten = check.output->RecordCount();
  config.output = std::move(check.output);
  // config_ and report_ change only after every step above succeeded.
  config_ = std::move(config);
  report_ = std::move(report);
  return {};
}

std::string RunSession::WriteReport(const std::string& json) {
  // Without a prepared report, nothing is written and no problem is returned.
  if (!report_.Ready()) return {};
  return report_.Commit(json);
}

}  // namespace zlv
