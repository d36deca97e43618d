// What the user is told about the waits before a failed request is sent again: while one lasts,
// and when the servers' requests to wait have used up what a run allows.
#pragma once

#include <string>

#include "common/net/request_outcome.h"

namespace zlv {

// "サーバーの指示で 300 秒待っています（再試行 1/2）" for a server's Retry-After; for the run's
// own wait the cause and "10 秒待ってから送り直します（再試行 1/2）". UTF-8.
std::string RetryWaitText(const RequestOutcome& outcome, long long waitMs, int retry, int retries);

// The run's error when one more wait at a server's request would pass the bound; asked: how
// often a server asked this part of the run to wait, waitedSeconds: how long it waited. UTF-8.
std::string ServerWaitBoundText(int asked, double waitedSeconds, int maxMinutes);

}  // namespace zlv
