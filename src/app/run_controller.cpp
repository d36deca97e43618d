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
EndCode WindowEndCode(EndCode current, zlv::RunEnd end) {
  if (IsClosing(current)) return current;
  switch (end) {
    case zlv::RunEnd::kFailed:
      return EndCode::Failed;
    case zlv::RunEnd::kCancelled:
      return EndCode::CancelledByUser;
    case zlv::RunEnd::kRows:
      return EndCode::Normal;
    case zlv::RunEnd::kNothing:
      break;
  }
  return EndCode::NothingFound;
}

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
  auto run = std::make_unique<RunInFlight>(static_cast<WorkerEvents&>(*this), *store_,
                                           Session().Config(), std::move(fetcher));
  currentRun_ = run.get();
  workerThread_ = run->worker.get();
  endCode_ = EndCode::Normal;
  endAnswer_ = {};
  running_ = true;
  runError_.clear();
  unreadPages_.clear();
  runNotes_.clear();
  runs_.push_back(std::move(run));
  currentRun_->worker->Start();
}

void RunController::Cancel() {
  if (!workerThread_) return;
  endCode_ = EndCode::CancelledByUser;
  workerThread_->Terminate();
}

void RunController::RequestClose() {
  endCode_ =
      endCode_ == EndCode::CloseRequested ? EndCode::CloseWorkerStopping : EndCode::CloseRequested;
}

void RunController::StopForClose() {
  if (workerThread_) workerThread_->Terminate();
  endCode_ = EndCode::CloseWorkerStopping;
}

EndCode RunController::LetGo() {
  // A worker that has not told its end yet is left to end alone; the protocol answers for it
  // as for the cancel that was asked.
  if (currentRun_) {
    DetachCurrentRun();
    if (!IsClosing(endCode_)) endAnswer_ = Session().AnswerEnd(zlv::RunOutcome{}, true);
  }
  running_ = false;
  workerThread_ = nullptr;
  return endCode_;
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
  running_ = false;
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
    running_ = false;
    workerThread_ = nullptr;
    currentRun_ = nullptr;
    rowsWritten_ = outcome.rowsWritten;
    fileUnwritten_ = outcome.fileUnwritten;
    unreadPages_ = zlv::UnreadPagesText(outcome.counts.requests);
    runNotes_ = outcome.notes;
    // A closing window ends the program: nothing is shown of how the run stands.
    const bool cancelAsked = endCode_ != EndCode::Normal;
    endAnswer_ = IsClosing(endCode_) ? zlv::RunEndAnswer{zlv::ClassifyEnd(outcome, true), false, {}}
                                     : Session().AnswerEnd(outcome, cancelAsked);
    endCode_ = WindowEndCode(endCode_, endAnswer_.end);
    if (endCode_ == EndCode::Failed) runError_ = outcome.error;
    emit runEnded(endCode_);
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
  workerThread_ = nullptr;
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
