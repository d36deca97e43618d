// The command line's side of a run. Every call runs directly on the worker's thread; the
// database part comes from StoreRunHost. The end is handed to the waiting main thread.
#pragma once

#include <pthread.h>

#include <atomic>

#include "cli/progress_display.h"
#include "run/store_run_host.h"

namespace zlv::cli {

class CliRunHost : public StoreRunHost {
 public:
  // wakeThread gets wakeSignal once the run has ended.
  CliRunHost(Store& store, ProgressDisplay& display, pthread_t wakeThread, int wakeSignal);

  void InitProgress(int unitTotal) override;
  void PausesEstimated(long long seconds) override;
  void StepProgress() override;
  void ShowShopProgress(const std::string& statusLine) override;
  void ShowWait(const std::string& waitLine) override;
  void NotifyEnd(const RunOutcome& outcome) override;

  bool Ended() const { return ended_.load(); }
  // Valid once Ended().
  const RunOutcome& Outcome() const { return outcome_; }

 private:
  ProgressDisplay& display_;
  pthread_t wakeThread_;
  int wakeSignal_;
  RunOutcome outcome_;
  std::atomic<bool> ended_{false};
};

}  // namespace zlv::cli
