/*
 * Chooses the wait before retrying a failed request, or none.
 */
#include "common/retry_wait.h"

#include <algorithm>

namespace zlv {
namespace {

constexpr long long kOwnWaitsMs[] = {10'000, 30'000};

}  // namespace

std::optional<long long> RetryWaitMs(const RequestOutcome& outcome, int triesMade,
                                     const NetworkSettings& net) {
  if (!IsTransient(outcome) || triesMade > net.retries) return std::nullopt;
  if (outcome.retryAfterSeconds >= 0) {
    if (outcome.retryAfterSeconds > net.retryMaxSeconds) return std::nullopt;
    return static_cast<long long>(outcome.retryAfterSeconds) * 1000;
  }
  // After try 1 the wait is 10 s, and after later tries 30 s. A pauseScale of 50 gives 5000 ms,
  // and a negative one gives 0.
  const long long own = kOwnWaitsMs[std::min(triesMade - 1, 1)];
  return own * std::max(net.pauseScale, 0) / 100;
}

}  // namespace zlv
