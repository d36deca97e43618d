/*
 * Forwards each progress call from the worker's thread to the ProgressDisplay, converting the
 * CP932 text of status and wait lines to UTF-8, and hands the run's end to the waiting thread by
 * storing the outcome, raising the ended flag and signalling.
 */
#include "cli/cli_run_host.h"

#include <signal.h>

#include "common/cp932.h"
#include "run/run_estimate.h"

namespace zlv::cli {

CliRunHost::CliRunHost(Store& store, ProgressDisplay& display, pthread_t wakeThread, int wakeSignal)
    : StoreRunHost(store), display_(display), wakeThread_(wakeThread), wakeSignal_(wakeSignal) {}

void CliRunHost::InitProgress(int unitTotal) { display_.SetTotal(unitTotal); }

void CliRunHost::PausesEstimated(long long seconds) {
  display_.SetEstimate(PauseEstimateText(seconds));
}

void CliRunHost::StepProgress() { display_.Step(); }

void CliRunHost::ShowShopProgress(const std::string& statusLine) {
  display_.Status(cp932::ToUtf8(statusLine));
}

void CliRunHost::ShowWait(const std::string& waitLine) { display_.Wait(cp932::ToUtf8(waitLine)); }

void CliRunHost::NotifyEnd(const RunOutcome& outcome) {
  // The outcome is stored before ended_ is set, and the signal is sent last, so the woken thread
  // that sees Ended() true finds a complete outcome.
  outcome_ = outcome;
  ended_ = true;
  pthread_kill(wakeThread_, wakeSignal_);
}

}  // namespace zlv::cli
