// The run driver: thread life, the walk over (postal code, genre entry) pairs, the end.
#include "scrape/my_thread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "common/endpoints.h"
#include "common/http.h"
#include "common/reference_lists.h"
#include "common/response_file.h"
#include "scrape/genre_codes.h"
#include "store/store.h"

namespace zlv {
namespace {

// A failure that ends the run (output file); reported to the front end as the run's error.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string FileProblem(const char* what, const std::filesystem::path& file, int error) {
  return std::string(what) + " " + file.string() + ": " + std::strerror(error);
}

}  // namespace

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost)
    : config(std::move(runConfig)), host(runHost), tmpFileName(ScratchFile(config.programFolder)) {}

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
  shopsWritten = false;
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
  outcome.shopsWritten = shopsWritten;
  outcome.cancelled = cancelRequested;
  running = false;
  terminated = true;
  NotifyEnd(outcome);
}

void TMyThread::RunScrape() {
  targetList.clear();
  requestedListings.Clear();
  rowsWritten = 0;
  if (!outFile.Open(config.outFile))
    throw RunFailure(FileProblem("Could not create the output file", config.outFile, errno));
  if (!outFile.WriteCsvHeader())
    throw RunFailure(FileProblem("Could not write to the output file", config.outFile, errno));
  SelectTargets();

  std::vector<int> genreEntries;
  if (config.selection.allGenres) {
    genreEntries.push_back(kAllGenres);
  } else {
    for (int genre : config.selection.genres) {
      if (genre >= 0 && genre < kGenreCount) genreEntries.push_back(genre);
    }
  }

  if (!targetList.empty() && !genreEntries.empty()) {
    unitTotal = static_cast<int>(targetList.size() * genreEntries.size());
    InitProgress();
    WalkTargets(genreEntries);
  }
  if (!outFile.Close())
    throw RunFailure(FileProblem("Could not finish writing", config.outFile, errno));
  targetList.clear();
}

// The postal code loop is the outer one: every genre entry of a postal code comes before the
// next postal code.
void TMyThread::WalkTargets(const std::vector<int>& genreEntries) {
  for (const std::string& line : targetList) {
    const std::size_t comma = line.find(',');
    const std::string postalCode = comma == std::string::npos ? "" : line.substr(0, comma);
    const std::string areaCityName = comma == std::string::npos ? "" : line.substr(comma + 1);
    for (int genre : genreEntries) {
      StepProgress();
      ResolvePostalCode(postalCode, areaCityName, genre);
      if (Terminated()) return;
    }
  }
}

void TMyThread::SelectTargets() { targetList = host.SelectTargets(config.selection); }

void TMyThread::InitProgress() { host.InitProgress(unitTotal); }

void TMyThread::StepProgress() { host.StepProgress(); }

// The last call of the thread body: nothing may escape it, and there is no one left to tell.
void TMyThread::NotifyEnd(const RunOutcome& outcome) {
  RunOutcome withRows = outcome;
  withRows.rowsWritten = rowsWritten;
  try {
    host.NotifyEnd(withRows);
  } catch (...) {
  }
}

void TMyThread::WriteRecord() {
  if (!outFile.WriteCsvRecord(csvFields)) {
    throw RunFailure(FileProblem("Could not write to the output file", config.outFile, errno) +
                     " (the run stopped; " + std::to_string(rowsWritten) +
                     " records were written before)");
  }
  ++rowsWritten;
  shopsWritten = true;
}

std::vector<std::string> TMyThread::GetAndRead(const std::string& url, int pauseMs) {
  RemoveResponseFile(tmpFileName);
  Unicommon::GetHtml(config.network, url, tmpFileName);
  Pause(pauseMs);
  std::vector<std::string> lines;
  LoadLines(tmpFileName, lines);
  return lines;
}

std::vector<std::string> TMyThread::PostAndRead(const std::string& body, int pauseMs) {
  RemoveResponseFile(tmpFileName);
  Unicommon::PostForm(config.network, body, tmpFileName, std::string(endpoints::kAddressApiPath),
                      endpoints::AddressApiReferer(config.network.portalRoot));
  Pause(pauseMs);
  std::vector<std::string> lines;
  LoadLines(tmpFileName, lines);
  return lines;
}

// A termination request ends the pause early: the request has finished by then, and with the
// flag set every parser stops at its first piece, so which requests are made and what is
// written stay the same as after the full pause.
void TMyThread::Pause(int baseMs) {
  const long long ms = ScaledPauseMs(baseMs, config.network.pauseScale);
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(pauseMutex);
  pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
}

}  // namespace zlv
