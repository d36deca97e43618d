// The requests a whole-genre run must make when some of the simulator's answers fail, and the
// shops it can reach through the answers that did not: the run's walk (targets → address
// answer → each listing not read yet → each new shop's detail page), replayed against the
// simulator's world with the failed requests taken from its request log.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sim/truth.h"
#include "sim_process.h"

namespace zlv::soak {

struct WalkedRequest {
  std::string kind;  // "address", "listing" or "detail"
  std::string key;   // postal code, listing path or shop ID
};

struct FaultedWalk {
  std::vector<WalkedRequest> requests;  // in the order the run must send them
  std::vector<std::string> shops;       // shops reached, in writing order
  std::set<std::string> failedDetail;   // reached shops whose detail page failed
  std::set<std::string> failedPostal;   // shops whose postal-code answer failed
};

// A logged request failed when the simulator applied any fault but "slow".
bool Failed(const test::LoggedRequest& request);
// A response came (the run has a response file) unless the connection was dropped, the body
// cut short or the answer stalled.
bool Answered(const test::LoggedRequest& request);
// The run asks a request again after this fault: a dropped, cut or stalled connection, or a
// busy server's status (429, 502, 503, 504) whose Retry-After, if any, is at most
// retryMaxSeconds.
bool Transient(const test::LoggedRequest& request, int retryMaxSeconds);

// How often the run asks a failed request again (its [Network] Retries and RetryMaxSeconds).
struct RetryRule {
  int retries = 0;
  int retryMaxSeconds = 0;
};

// Replays the walk; the i-th request of a kind takes its outcome from the i-th logged request
// of that kind (a log with fewer requests than the walk needs counts the rest as failed). A
// transient failure is asked again, up to rule.retries times; the last try's outcome counts.
FaultedWalk ReplayWalk(const sim::World& world, const sim::Selection& selection,
                       const std::vector<test::LoggedRequest>& log, const RetryRule& rule);

// The kind and key of a logged request ("postal" for the postal-code service).
WalkedRequest Classify(const test::LoggedRequest& request);

}  // namespace zlv::soak
