// One run protocol for both front ends: start a run, continue or drop an interrupted one, and
// say how a run ended. A front end keeps only its wording and prompts.
//
// Start checks everything first (settings, certificate file, scratch folder, output path,
// report path); then it creates the new output file with its header under a temporary name
// beside the target, empties the history (unless kept) and writes the run's record in one
// database transaction, with the rename onto the target last inside it. A start refused or
// failing anywhere leaves the old file, the history and an interrupted run's record as they
// were.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/program_files.h"
#include "common/settings.h"
#include "output/output_format.h"
#include "output/report_file.h"
#include "run/run_config.h"
#include "run/run_host.h"
#include "store/store.h"

namespace zlv {

enum class SessionRefusal {
  kNone,
  kSettings,         // [Network], the certificate file, the scratch folder
  kOutputPath,       // the output path names no file the run may write
  kOutputInUse,      // the output file cannot be made or put in place
  kReportPath,       // the report path cannot take the report
  kNothingToResume,  // the folder has no interrupted run
  kResumeFile,       // the interrupted run's file is missing or no longer the run's
  kInvalidRecord,    // the interrupted run's record cannot be continued
  kDatabase,         // the database refused
};

struct SessionResult {
  SessionRefusal refusal = SessionRefusal::kNone;
  std::string message;  // for the user, when refused
  std::string notice;   // for the user, when it went ahead with something to tell

  bool Ok() const { return refusal == SessionRefusal::kNone; }
};

struct NewRun {
  RunSelection selection;
  std::filesystem::path outFile;
  bool keepHistory = false;
  std::optional<std::filesystem::path> reportFile;
  OutputFormat format = OutputFormat::kCsv;
};

// An interrupted run, for a question or a message. selection is empty when the record's cannot
// be read (problem says why).
struct PendingRun {
  RunRecord record;
  std::optional<RunSelection> selection;
  std::string problem;
};

// How a run ended, for every front end: a failure wins over a cancel, a cancel over the rows.
// cancelAsked: the user asked the run to stop (a cancel, an interrupt, a close), which counts
// even when the worker finished before it saw the request.
enum class RunEnd { kRows, kNothing, kCancelled, kFailed };
RunEnd ClassifyEnd(const RunOutcome& outcome, bool cancelAsked);

// A run's end as every front end words it: how it ended and, for a run left unfinished
// (cancelled or failed), whether a resume would go ahead now and, when not, why.
struct RunEndAnswer {
  RunEnd end = RunEnd::kNothing;
  bool resumable = false;
  std::string whyNotResumable;  // empty when resumable or when nothing was left to resume
};

class RunSession {
 public:
  RunSession(ProgramFolder folder, Store& store) : folder_(std::move(folder)), store_(store) {}

  SessionResult Start(const NewRun& run, const NetworkSettings& network);
  // Continues the interrupted run: its record and file verified, the shops recorded in the
  // file beyond its mark put into the history, the file cut back to its last whole record.
  SessionResult Resume(const NetworkSettings& network,
                       const std::optional<std::filesystem::path>& reportFile = std::nullopt);
  // Whether Resume would go ahead now; changes nothing.
  SessionResult CheckResume(const NetworkSettings& network);
  // The interrupted run, if any (StoreError when the database cannot be read).
  std::optional<PendingRun> Pending();
  // Drops the interrupted run's record; the file and the history stay (the output settled
  // first, and retired once the record is gone).
  SessionResult Drop();
  // The answer to a run's end, asked once the worker has stopped (or been let go of, with its
  // outcome not yet known: then it counts as the cancel that was asked for).
  RunEndAnswer AnswerEnd(const RunOutcome& outcome, bool cancelAsked);

  // After Start or Resume went ahead: what the worker is given (its output open).
  const RunConfig& Config() const { return config_; }
  // After the run: the report written and renamed onto its target; the problem, or empty.
  std::string WriteReport(const std::string& json);

 private:
  SessionResult Verify(const NetworkSettings& network, struct ResumeCheck& check);
  void ForgetUnwrittenShopsWithoutDetails(const struct ResumeCheck& check, ResumePoint& resume);
  SessionResult CheckShopsBeyondMark(const struct ResumeCheck& check,
                                     const std::filesystem::path& shown);
  // The output of the interrupted run, if any, as its record describes it (StoreError when the
  // database cannot be read).
  std::unique_ptr<RunOutput> InterruptedOutput();
  // That output settled before its record goes (RunOutput::Settle): what it has to tell goes
  // into notice; only what leaves the folder stuck refuses.
  SessionResult SettleInterrupted(RunOutput* interrupted, bool dropping);

  ProgramFolder folder_;
  Store& store_;
  RunConfig config_;
  ReportFile report_;
};

}  // namespace zlv
