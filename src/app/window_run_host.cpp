/*
 * Each override wraps its work in call_.Run, so the store and the window are touched only on the
 * window's thread while the worker waits. Results are captured by reference into locals and
 * returned once Run comes back. Store work goes to StoreRunHost's own methods. Window progress is
 * passed on only while ReachesWindow holds, so a run that was let go of still records its work but
 * no longer moves the window's progress.
 */
#include "app/window_run_host.h"

#include "app/run_in_flight.h"

namespace Unizelvino {

// A run marked detached no longer shows its progress, while its store records still go on.
bool WindowRunHost::ReachesWindow() const { return !run_.detached; }

std::vector<zlv::TargetRow> WindowRunHost::SelectTargets(const zlv::RunSelection& selection) {
  std::vector<zlv::TargetRow> targets;
  // Capturing by reference holds because Run returns only after the body has run; a StoreError
  // thrown inside is rethrown here by Run.
  call_.Run([&] { targets = StoreRunHost::SelectTargets(selection); });
  return targets;
}

void WindowRunHost::ProgressStartsAt(int pairsDone, int pairsTotal, int rowsWritten) {
  call_.Run([&] {
    if (ReachesWindow()) window_.ProgressStartsAt(pairsDone, pairsTotal, rowsWritten);
  });
}

void WindowRunHost::InitProgress(int unitTotal) {
  call_.Run([&] {
    if (ReachesWindow()) window_.InitProgress(unitTotal);
  });
}

void WindowRunHost::StepProgress() {
  call_.Run([&] {
    if (ReachesWindow()) window_.StepProgress();
  });
}

void WindowRunHost::ShowShopProgress(const std::string& statusLine) {
  call_.Run([&] {
    if (ReachesWindow()) window_.ShowShopProgress(statusLine);
  });
}

void WindowRunHost::ShowWait(const std::string& waitLine) {
  call_.Run([&] {
    if (ReachesWindow()) window_.ShowWait(waitLine);
  });
}

bool WindowRunHost::CheckShopKnown(const std::string& shopId) {
  bool known = false;
  call_.Run([&] { known = StoreRunHost::CheckShopKnown(shopId); });
  return known;
}

void WindowRunHost::RecordShopWritten(const std::string& shopId, const zlv::RunCounts& counts) {
  call_.Run([&] {
    StoreRunHost::RecordShopWritten(shopId, counts);
    // The store's record comes first: if it throws, the window is not told of a written shop.
    if (ReachesWindow()) window_.ShopWritten();
  });
}

void WindowRunHost::RecordShopWithoutDetails(const std::string& shopId,
                                             const zlv::RunCounts& counts) {
  call_.Run([&] {
    StoreRunHost::RecordShopWithoutDetails(shopId, counts);
    if (ReachesWindow()) window_.ShopWritten();
  });
}

std::string WindowRunHost::LookupAreaName(const std::string& address,
                                          const std::string& walkedAreaName) {
  std::string areaName;
  call_.Run([&] { areaName = StoreRunHost::LookupAreaName(address, walkedAreaName); });
  return areaName;
}

void WindowRunHost::RecordPairFinished(const zlv::RunPosition& position,
                                       const std::vector<std::string>& newListings,
                                       const zlv::RunCounts& counts, const zlv::FileMark& mark) {
  call_.Run([&] { StoreRunHost::RecordPairFinished(position, newListings, counts, mark); });
}

void WindowRunHost::RecordRunStopped(const zlv::RunCounts& counts) {
  call_.Run([&] { StoreRunHost::RecordRunStopped(counts); });
}

void WindowRunHost::ClearRunRecord() {
  call_.Run([&] { StoreRunHost::ClearRunRecord(); });
}

void WindowRunHost::NoteTemporary(const std::string& path) {
  call_.Run([&] { StoreRunHost::NoteTemporary(path); });
}

void WindowRunHost::TemporaryMade(const std::string& path, const zlv::FileStamp& identity) {
  call_.Run([&] { StoreRunHost::TemporaryMade(path, identity); });
}

void WindowRunHost::ForgetTemporary(const std::string& path) {
  call_.Run([&] { StoreRunHost::ForgetTemporary(path); });
}

void WindowRunHost::RecordOutputPlaced(const zlv::FileStamp& stamp) {
  call_.Run([&] { StoreRunHost::RecordOutputPlaced(stamp); });
}

void WindowRunHost::NotifyEnd(const zlv::RunOutcome& outcome) {
  // Unlike progress, the end is told even for a detached run; run_ is passed so the window learns
  // which run ended.
  call_.Run([&] { window_.NotifyEnd(&run_, outcome); });
}

}  // namespace Unizelvino
