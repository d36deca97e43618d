// A run's record in the database, as the run sees it: a new run's record, and the run that
// continues an interrupted one. The selection is kept as text (JSON).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "run/run_config.h"
#include "run/run_host.h"
#include "store/rows.h"
#include "store/store.h"

namespace zlv {

std::string SelectionToJson(const RunSelection& selection);
// nullopt when the text is not a selection SelectionToJson wrote.
std::optional<RunSelection> SelectionFromJson(const std::string& json);

// The record of a run that starts now (no position yet, zero counts).
RunRecord NewRunRecord(const RunSelection& selection, const std::filesystem::path& outFile,
                       bool keepHistory);

// Why the record cannot be continued (UTF-8, for the user): a selection of prefectures,
// cities or genres the database does not have, a position outside it, counts out of range.
// Empty when it can.
std::string RunRecordProblem(const RunRecord& record, Store& store);

// Sets config's selection, output file and resume point from an interrupted run's record;
// false when the record cannot be read.
bool ContinueRun(const RunRecord& record, RunConfig& config);

}  // namespace zlv
