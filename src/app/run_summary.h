// An interrupted run in words, for the question that offers to go on with it: its areas and
// genres, its file, when it stopped and how far it had come.
#pragma once

#include <QString>

#include "scrape/run_session.h"

namespace Unizelvino {

QString InterruptedRunText(const zlv::PendingRun& pending);

}  // namespace Unizelvino
