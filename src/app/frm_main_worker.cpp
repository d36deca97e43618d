// The worker's life as the window sees it: starting it, serving its calls on the window's
// thread, letting go of it, and waiting for every worker before the window goes away.
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include "app/frm_main.h"
#include "app/output_file_name.h"
#include "app/run_in_flight.h"
#include "common/cp932.h"
#include "desktop/w7taskbar.h"
#include "store/store.h"

namespace Unizelvino {

void TFrmMain::StartWorker(zlv::RunConfig config) {
  auto run = std::make_unique<RunInFlight>(*this, *Adocn, std::move(config),
                                           makeFetcher ? makeFetcher() : nullptr);
  currentRun_ = run.get();
  workerThread = run->worker.get();
  running = true;
  shopsWritten = 0;
  runs_.push_back(std::move(run));
  currentRun_->worker->Start();
}

void TFrmMain::DetachCurrentRun() {
  if (currentRun_) {
    currentRun_->detached = true;
    currentRun_->worker->Terminate();
    currentRun_ = nullptr;
  }
  running = false;
}

void TFrmMain::InitProgress(int unitTotal) {
  prgBar->setRange(0, unitTotal);
  prgBar->setValue(0);
}

void TFrmMain::StepProgress() {
  if (prgBar->value() < prgBar->maximum()) prgBar->setValue(prgBar->value() + 1);
  if (taskbarReady) {
    W7taskbar::SetTaskbarProgressValue(static_cast<std::uint64_t>(prgBar->value()),
                                       static_cast<std::uint64_t>(prgBar->maximum()));
  }
}

void TFrmMain::ShowShopProgress(const std::string& statusLine) {
  SetStatus(QString::fromStdString(zlv::cp932::ToUtf8(statusLine)));
}

void TFrmMain::NotifyEnd(RunInFlight* run, const zlv::RunOutcome& outcome) {
  if (run == currentRun_ && !run->detached) {
    running = false;
    shopsWritten = outcome.shopsWritten ? 1 : 0;
    unreadPages_ = zlv::UnreadPagesText(outcome.counts.requests);
    if (!outcome.error.empty() &&
        (endCode == EndCode::Normal || endCode == EndCode::CancelledByUser)) {
      runError_ = outcome.error;
      endCode = EndCode::Failed;
    }
    btnCancelClick();
  }
  // Joined only once this call has returned and the worker is no longer waiting on it.
  run->ended = true;
  QMetaObject::invokeMethod(this, &TFrmMain::ReapEndedRuns, Qt::QueuedConnection);
}

void TFrmMain::ReapEndedRuns() {
  std::erase_if(runs_, [](const std::unique_ptr<RunInFlight>& run) { return run->ended; });
}

bool TFrmMain::WorkerAlive() const {
  for (const auto& run : runs_) {
    if (!run->ended) return true;
  }
  return false;
}

// The window keeps serving the workers' calls while it waits (a bare join here would deadlock
// with a worker waiting on the window's thread); a worker told to stop ends its request at
// once, so the wait is short unless something cannot be interrupted.
bool TFrmMain::StopWorkers(QDeadlineTimer deadline) {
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
