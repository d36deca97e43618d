// An interrupted run in words, for the question that offers to go on with it: its areas and
// genres, its file, when it stopped and how far it had come.
#pragma once

#include <QString>

#include "run/run_session.h"

namespace Unizelvino {

// pairsTotal: all pairs of the run's selection, for the share done; 0 when it cannot be told.
QString InterruptedRunText(const zlv::PendingRun& pending, int pairsTotal = 0);

}  // namespace Unizelvino
