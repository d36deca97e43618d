// The end of a workbook run, whatever ended it: the workbook is written from the journal and
// put in place; then, for a run that finished, the run's record and the journal go. When the
// workbook cannot be written both stay, and the run ends as failed, naming the journal.
#pragma once

#include "scrape/run_config.h"
#include "scrape/run_host.h"

namespace zlv {

// finished: the run ended by itself without a failure (nothing is left to resume). Sets the
// outcome's error or notes.
void EndWorkbookRun(const RunConfig& config, RunHost& host, bool finished, RunOutcome& outcome);

}  // namespace zlv
