#include "app/run_controller.h"

#include <QCoreApplication>
#include <QThread>
#include <stdexcept>
#include <utility>

#include "app/run_in_flight.h"
#include "app/window_status_line.h"
#include "common/cp932.h"
#include "run/request_tally.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

// What the window shows for a run's end: the window's own cancel and close codes stand over
// what the run reports, except that a failure is told also after a cancel.
EndCode EndCodeFor(EndCode current, zlv::RunEnd end) {
  if (current == EndCode::CloseRequested || current == EndCode::CloseWorkerStopping) {
    return current;
  }
  if (end == zlv::RunEnd::kFailed) return EndCode::Failed;
  // A run that finished before it saw the user's cancel ends as cancelled all the same.
  if (current == EndCode::CancelledByUser || end == zlv::RunEnd::kCancelled) {
    return EndCode::CancelledByUser;
  }
  return end == zlv::RunEnd::kRows ? EndCode::Normal : EndCode::NothingFound;
}

}  // namespace

RunController::RunController(zlv::ProgramFolder folder, zlv::Store* store) : store_(store) {
  if (store_) session_ = std::make_unique<zlv::RunSession>(std::move(folder), *store_);
}

// A worker still waiting on a call to this thread would never end under a bare join.
RunController::~RunController() { StopWorkers(QDeadlineTimer(QDeadlineTimer::Forever)); }

zlv::RunSession& RunController::Session() {
  if (!session_) throw std::logic_error("no database: a run cannot start");
  return *session_;
}

std::optional<zlv::PendingRun> RunController::Pending() { return Session().Pending(); }

zlv::SessionResult RunController::Start(const zlv::NewRun& run,
                                        const zlv::NetworkSettings& network) {
  return Session().Start(run, network);
}

zlv::SessionResult RunController::Resume(const zlv::NetworkSettings& network) {
  return Session().Resume(network);
}

zlv::SessionResult RunController::CheckResume(const zlv::NetworkSettings& network) {
  return Session().CheckResume(network);
}

zlv::SessionResult RunController::Drop() { return Session().Drop(); }

void RunController::StartWorker(std::unique_ptr<zlv::Fetcher> fetcher) {
  auto run = std::make_unique<RunInFlight>(*this, *store_, Session().Config(), std::move(fetcher));
  currentRun_ = run.get();
  workerThread = run->worker.get();
  endCode = EndCode::Normal;
  running = true;
  shopsWritten = 0;
  runError_.clear();
  unreadPages_.clear();
  runNotes_.clear();
  runs_.push_back(std::move(run));
  currentRun_->worker->Start();
}

void RunController::Cancel() {
  if (!workerThread) return;
  endCode = EndCode::CancelledByUser;
  workerThread->Terminate();
}

void RunController::StopForClose() {
  if (workerThread) workerThread->Terminate();
  endCode = EndCode::CloseWorkerStopping;
}

EndCode RunController::LetGo() {
  if (endCode == EndCode::Normal && !running) {
    if (shopsWritten == 0) endCode = EndCode::NothingFound;
  } else {
    DetachCurrentRun();
  }
  workerThread = nullptr;
  currentRun_ = nullptr;
  return endCode;
}

std::string RunController::TakeRunError() { return std::exchange(runError_, {}); }

std::string RunController::TakeUnreadPages() { return std::exchange(unreadPages_, {}); }

std::string RunController::TakeRunNotes() { return std::exchange(runNotes_, {}); }

void RunController::DetachCurrentRun() {
  if (currentRun_) {
    currentRun_->detached = true;
    currentRun_->worker->Terminate();
    currentRun_ = nullptr;
  }
  running = false;
}

void RunController::ProgressStartsAt(int pairsDone, int pairsTotal, int rowsWritten) {
  emit progressStarted(pairsDone, pairsTotal, rowsWritten);
}

void RunController::ShopWritten() { emit shopWritten(); }

void RunController::InitProgress(int unitTotal) { emit progressRangeSet(unitTotal); }

void RunController::StepProgress() { emit progressStepped(); }

void RunController::ShowShopProgress(const std::string& statusLine) {
  emit statusLineShown(WindowStatusLine(QString::fromStdString(zlv::cp932::ToUtf8(statusLine))));
}

void RunController::ShowWait(const std::string& waitLine) {
  emit waitShown(QString::fromStdString(zlv::cp932::ToUtf8(waitLine)));
}

void RunController::NotifyEnd(RunInFlight* run, const zlv::RunOutcome& outcome) {
  if (run == currentRun_ && !run->detached) {
    running = false;
    workerThread = nullptr;
    currentRun_ = nullptr;
    shopsWritten = outcome.shopsWritten ? 1 : 0;
    rowsWritten_ = outcome.rowsWritten;
    fileUnwritten_ = outcome.fileUnwritten;
    unreadPages_ = zlv::UnreadPagesText(outcome.counts.requests);
    runNotes_ = outcome.notes;
    endCode = EndCodeFor(endCode, zlv::ClassifyEnd(outcome));
    if (endCode == EndCode::Failed) runError_ = outcome.error;
    emit runEnded(endCode);
  }
  // Joined only once this call has returned and the worker is no longer waiting on it.
  run->ended = true;
  QMetaObject::invokeMethod(this, &RunController::ReapEndedRuns, Qt::QueuedConnection);
}

void RunController::ReapEndedRuns() {
  std::erase_if(runs_, [](const std::unique_ptr<RunInFlight>& run) { return run->ended; });
}

bool RunController::WorkerAlive() const {
  for (const auto& run : runs_) {
    if (!run->ended) return true;
  }
  return false;
}

// The calls are served while waiting (a bare join here would deadlock with a worker waiting
// on this thread); a worker told to stop ends its request at once, so the wait is short
// unless something cannot be interrupted.
bool RunController::StopWorkers(QDeadlineTimer deadline) {
  DetachCurrentRun();
  workerThread = nullptr;
  for (const auto& run : runs_) {
    run->detached = true;
    run->worker->Terminate();
  }
  while (WorkerAlive()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
  runs_.clear();
  return true;
}

}  // namespace Unizelvino
