// What a run has done so far: pairs walked, records written, its requests, and where its time
// went. Kept with the run's record after every pair, so that a resumed run counts on from there,
// and reported at the end (text for the user, JSON for scripts).
#pragma once

#include <string>

#include "run/request_tally.h"

namespace zlv {

struct RunCounts {
  int pairsWalked = 0;
  int rowsWritten = 0;
  RequestTally requests;
  double pauseSeconds = 0;       // in the fixed pauses after requests
  double retryWaitSeconds = 0;   // in the waits before a failed request was sent again
  double serverWaitSeconds = 0;  // of those, the waits a server asked for (Retry-After)
  int serverWaitsAsked = 0;      // how often a server asked the run to wait
  double workSeconds = 0;        // everything else: requests, parsing, writing
  // A part of the run was killed: the requests it made after its last kept counts are not in
  // these counts (they are told as not counted, never left out silently).
  bool requestsNotCounted = false;
  // Characters a UTF-8 format could not carry (more kinds in one part of the run than the carry
  // table holds): written as "?" there too.
  int charactersAsQuestionMarks = 0;
};

// The counts as a JSON object (the shape documented in the README under --report).
std::string CountsToJson(const RunCounts& counts);
// The counts from CountsToJson's text; zero counts for a text that is not such an object.
RunCounts CountsFromJson(const std::string& json);

// The summary lines for the user (UTF-8, each ending in a line break).
std::string CountsText(const RunCounts& counts);

// The --report document: the counts and how the run ended.
std::string ReportJson(const RunCounts& counts, const std::string& end, int exitCode,
                       const std::string& message, const std::string& outFile, bool resumed);

}  // namespace zlv
