// What a run's worker tells the window, as its host hands it on on the window's thread.
#pragma once

#include <string>

#include "run/run_host.h"

namespace Unizelvino {

class RunInFlight;

class WorkerEvents {
 public:
  virtual void ProgressStartsAt(int pairsDone, int pairsTotal, int rowsWritten) = 0;
  virtual void ShopWritten() = 0;
  virtual void InitProgress(int unitTotal) = 0;
  virtual void StepProgress() = 0;
  virtual void ShowShopProgress(const std::string& statusLine) = 0;
  virtual void ShowWait(const std::string& waitLine) = 0;
  // The run has ended (run is the one that ended: it may have been let go of meanwhile).
  virtual void NotifyEnd(RunInFlight* run, const zlv::RunOutcome& outcome) = 0;

 protected:
  ~WorkerEvents() = default;
};

}  // namespace Unizelvino
