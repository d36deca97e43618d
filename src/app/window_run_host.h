// The window's side of the worker's calls. Every call runs on the window's thread while the
// worker waits (WindowCall); it must never be made from the window's thread itself. Database
// failures travel back to the worker as the StoreError they were.
#pragma once

#include "app/window_call.h"
#include "app/worker_events.h"
#include "run/store_run_host.h"

namespace Unizelvino {

class RunInFlight;

class WindowRunHost : public zlv::StoreRunHost {
 public:
  WindowRunHost(WorkerEvents& window, zlv::Store& store, RunInFlight& run)
      : zlv::StoreRunHost(store), window_(window), run_(run) {}

  std::vector<zlv::TargetRow> SelectTargets(const zlv::RunSelection& selection) override;
  void ProgressStartsAt(int pairsDone, int pairsTotal, int rowsWritten) override;
  void InitProgress(int unitTotal) override;
  void StepProgress() override;
  void ShowShopProgress(const std::string& statusLine) override;
  void ShowWait(const std::string& waitLine) override;
  bool CheckShopKnown(const std::string& shopId) override;
  void RecordShopWritten(const std::string& shopId, const zlv::RunCounts& counts) override;
  void RecordShopWithoutDetails(const std::string& shopId, const zlv::RunCounts& counts) override;
  std::string LookupAreaName(const std::string& address,
                             const std::string& walkedAreaName) override;
  void RecordPairFinished(const zlv::RunPosition& position,
                          const std::vector<std::string>& newListings, const zlv::RunCounts& counts,
                          const zlv::FileMark& mark) override;
  void RecordRunStopped(const zlv::RunCounts& counts) override;
  void ClearRunRecord() override;
  void NoteTemporary(const std::string& path) override;
  void TemporaryMade(const std::string& path, const zlv::FileStamp& identity) override;
  void ForgetTemporary(const std::string& path) override;
  void RecordOutputPlaced(const zlv::FileStamp& stamp) override;
  void NotifyEnd(const zlv::RunOutcome& outcome) override;

 private:
  // Progress reaches the window only while this run is still the current one.
  bool ReachesWindow() const;

  WorkerEvents& window_;
  RunInFlight& run_;
  WindowCall call_;  // every call of the worker runs through it
};

}  // namespace Unizelvino
