#include "app/window_run_host.h"

#include <functional>
#include <utility>

#include "app/frm_main.h"
#include "app/run_in_flight.h"

namespace Unizelvino {

template <class Body>
void WindowRunHost::OnWindowThread(Body&& body) {
  call_.Run(std::function<void()>(std::forward<Body>(body)));
}

bool WindowRunHost::ReachesWindow() const { return !run_.detached; }

std::vector<std::string> WindowRunHost::SelectTargets(const zlv::RunSelection& selection) {
  std::vector<std::string> lines;
  OnWindowThread([&] { lines = StoreRunHost::SelectTargets(selection); });
  return lines;
}

void WindowRunHost::InitProgress(int unitTotal) {
  OnWindowThread([&] {
    if (ReachesWindow()) window_.InitProgress(unitTotal);
  });
}

void WindowRunHost::StepProgress() {
  OnWindowThread([&] {
    if (ReachesWindow()) window_.StepProgress();
  });
}

void WindowRunHost::ShowShopProgress(const std::string& statusLine) {
  OnWindowThread([&] {
    if (ReachesWindow()) window_.ShowShopProgress(statusLine);
  });
}

bool WindowRunHost::CheckShopKnown(const std::string& shopId) {
  bool known = false;
  OnWindowThread([&] { known = StoreRunHost::CheckShopKnown(shopId); });
  return known;
}

std::string WindowRunHost::LookupAreaName(const std::string& address) {
  std::string areaName;
  OnWindowThread([&] { areaName = StoreRunHost::LookupAreaName(address); });
  return areaName;
}

void WindowRunHost::NotifyEnd(const zlv::RunOutcome& outcome) {
  OnWindowThread([&] { window_.NotifyEnd(&run_, outcome); });
}

}  // namespace Unizelvino
