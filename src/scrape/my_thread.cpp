// The run driver: thread life, the walk over (postal code, genre entry) pairs, the end.
#include "scrape/my_thread.h"

#include <cerrno>

#include "common/reference_lists.h"
#include "common/response_file.h"
#include "scrape/genre_codes.h"
#include "scrape/run_failure.h"
#include "store/store.h"

namespace zlv {

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost)
    : config(std::move(runConfig)),
      host(runHost),
      ownFetcher(std::make_unique<HttpFetcher>(config.network)),
      fetcher(*ownFetcher),
      tmpFileName(ScratchFile(config.programFolder)) {}

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost, Fetcher& runFetcher)
    : config(std::move(runConfig)),
      host(runHost),
      fetcher(runFetcher),
      tmpFileName(ScratchFile(config.programFolder)) {}

TMyThread::~TMyThread() {
  if (thread.joinable()) {
    Terminate();
    thread.join();
  }
}

void TMyThread::Start() {
  thread = std::thread([this] { Execute(); });
}

void TMyThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex);
    cancelRequested = true;
    terminated = true;
  }
  pauseWake.notify_all();
}

void TMyThread::WaitFor() {
  if (thread.joinable()) thread.join();
}

void TMyThread::Execute() {
  running = true;
  RunOutcome outcome;
  try {
    const std::string problem = CheckRunConfig(config);
    if (!problem.empty()) throw RunFailure(problem);
    RunScrape();
  } catch (const StoreError& e) {
    outcome.error = std::string("Database error: ") + e.what();
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  if (outFile.IsOpen() && !outFile.Close() && outcome.error.empty())
    outcome.error = FileProblem("Could not finish writing", config.outFile, errno);
  RemoveResponseFile(tmpFileName);
  outcome.cancelled = cancelRequested;
  running = false;
  terminated = true;
  NotifyEnd(outcome);
}

void TMyThread::RunScrape() {
  requestedListings.Clear();
  rowsWritten = 0;
  if (!outFile.Open(config.outFile))
    throw RunFailure(FileProblem("Could not create the output file", config.outFile, errno));
  if (!outFile.WriteCsvHeader())
    throw RunFailure(FileProblem("Could not write to the output file", config.outFile, errno));
  const std::vector<TargetRow> targets = SelectTargets();

  std::vector<int> genreEntries;
  if (config.selection.allGenres) {
    genreEntries.push_back(kAllGenres);
  } else {
    for (int genre : config.selection.genres) {
      if (genre >= 0 && genre < kGenreCount) genreEntries.push_back(genre);
    }
  }

  if (!targets.empty() && !genreEntries.empty()) {
    InitProgress(static_cast<int>(targets.size() * genreEntries.size()));
    WalkTargets(targets, genreEntries);
  }
  if (!outFile.Close())
    throw RunFailure(FileProblem("Could not finish writing", config.outFile, errno));
}

// The postal code loop is the outer one: every genre entry of a postal code comes before the
// next postal code.
void TMyThread::WalkTargets(const std::vector<TargetRow>& targets,
                            const std::vector<int>& genreEntries) {
  for (const TargetRow& target : targets) {
    for (int genre : genreEntries) {
      StepProgress();
      ResolvePostalCode(target, genre);
      if (Terminated()) return;
    }
  }
}

std::vector<TargetRow> TMyThread::SelectTargets() { return host.SelectTargets(config.selection); }

void TMyThread::InitProgress(int unitTotal) { host.InitProgress(unitTotal); }

void TMyThread::StepProgress() { host.StepProgress(); }

// The last call of the thread body: nothing may escape it, and there is no one left to tell.
void TMyThread::NotifyEnd(const RunOutcome& outcome) {
  RunOutcome withRows = outcome;
  withRows.rowsWritten = rowsWritten;
  withRows.shopsWritten = rowsWritten > 0;
  try {
    host.NotifyEnd(withRows);
  } catch (...) {
  }
}

}  // namespace zlv
