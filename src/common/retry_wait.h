// When a failed request is asked again: only a transient failure, at most [Network] Retries
// times, after the server's Retry-After (never shortened; longer than RetryMaxSeconds ends the
// retries) or else our own 10 s and then 30 s, which PauseScale scales like the fixed pauses.
#pragma once

#include <optional>

#include "common/net/request_outcome.h"
#include "common/settings.h"

namespace zlv {

// The wait in milliseconds before the try after `triesMade` tries ended in outcome; nullopt when
// the request is not to be asked again.
std::optional<long long> RetryWaitMs(const RequestOutcome& outcome, int triesMade,
                                     const NetworkSettings& net);

}  // namespace zlv
