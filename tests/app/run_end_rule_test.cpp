// How a run ended, as the run protocol answers it and the window shows it: the command line
// takes the same answer (its exit code follows the protocol's RunEnd), the window lays its own
// closing states over it.
#include <gtest/gtest.h>

#include "app/run_controller.h"

namespace zlv::test {
namespace {

using Unizelvino::EndCode;

struct EndCase {
  const char* name;
  RunOutcome outcome;
  bool cancelAsked;
  EndCode windowBefore;  // the window's state when the end arrives
  RunEnd end;
  EndCode windowAfter;
};

RunOutcome Outcome(int rows, bool cancelled = false, std::string error = {}) {
  RunOutcome outcome;
  outcome.rowsWritten = rows;
  outcome.shopsWritten = rows > 0;
  outcome.cancelled = cancelled;
  outcome.error = std::move(error);
  return outcome;
}

TEST(RunEndRule, OneAnswerForEveryEndLaidUnderTheWindowsClosingStates) {
  const EndCase cases[] = {
      {"finished with rows", Outcome(3), false, EndCode::Normal, RunEnd::kRows, EndCode::Normal},
      {"finished with none", Outcome(0), false, EndCode::Normal, RunEnd::kNothing,
       EndCode::NothingFound},
      {"cancel seen by the worker", Outcome(2, true), true, EndCode::CancelledByUser,
       RunEnd::kCancelled, EndCode::CancelledByUser},
      // The worker finished before it saw the cancel: the cancel asked for still wins.
      {"cancel asked, run finished", Outcome(4), true, EndCode::CancelledByUser, RunEnd::kCancelled,
       EndCode::CancelledByUser},
      {"failed", Outcome(1, false, "失敗"), false, EndCode::Normal, RunEnd::kFailed,
       EndCode::Failed},
      // A failure is told also after a cancel.
      {"failed after a cancel", Outcome(1, true, "失敗"), true, EndCode::CancelledByUser,
       RunEnd::kFailed, EndCode::Failed},
      {"closing, worker told", Outcome(2, true), true, EndCode::CloseWorkerStopping,
       RunEnd::kCancelled, EndCode::CloseWorkerStopping},
      {"closing, run finished meanwhile", Outcome(2), true, EndCode::CloseRequested,
       RunEnd::kCancelled, EndCode::CloseRequested},
      {"closing after a failure", Outcome(0, false, "失敗"), true, EndCode::CloseRequested,
       RunEnd::kFailed, EndCode::CloseRequested},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunEnd end = ClassifyEnd(c.outcome, c.cancelAsked);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(Unizelvino::WindowEndCode(c.windowBefore, end), c.windowAfter);
  }
}

}  // namespace
}  // namespace zlv::test
