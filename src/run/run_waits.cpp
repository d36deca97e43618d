/*
 * Builds the UTF-8 texts shown to the user about retry waits. One describes a wait in progress,
 * either at the server's request or after the request's own failure. The other is the error that
 * ends a run once the server-requested waits reach the configured minute limit.
 */
#include "run/run_waits.h"

namespace zlv {
namespace {

// Whole seconds, rounded up: a wait of 0.4 s is not "0 秒".
std::string SecondsText(long long ms) { return std::to_string((ms + 999) / 1000) + " 秒"; }

}  // namespace

std::string RetryWaitText(const RequestOutcome& outcome, long long waitMs, int retry, int retries) {
  const std::string count =
      "（再試行 " + std::to_string(retry) + "/" + std::to_string(retries) + "）";
  // A non-negative retryAfterSeconds marks the wait as the server's, so the failure sentence is
  // left out.
  if (outcome.retryAfterSeconds >= 0)
    return "サーバーの指示で " + SecondsText(waitMs) + "待っています" + count;
  // SecondsText rounds up, so waitMs 10001 gives (10001 + 999) / 1000 = 11 秒.
  return OutcomeSentence(outcome) + "。" + SecondsText(waitMs) + "待ってから送り直します" + count;
}

std::string ServerWaitBoundText(int asked, double waitedSeconds, int maxMinutes) {
  // The cast truncates, so 150 s waited reports 2 minutes and 59 s reports 0.
  const long long waitedMinutes = static_cast<long long>(waitedSeconds / 60);
  return "サーバーから待つように求められた時間が合計で上限の " + std::to_string(maxMinutes) +
         " 分に達するため、取得を中止しました（サーバーが待つように求めた回数 " +
         std::to_string(asked) + " 回、待った時間 約 " + std::to_string(waitedMinutes) +
         " 分）。時間をおいてから続きを再開してください。上限は設定の [Network] "
         "MaxServerWaitMinutes で変えられます。";
}

}  // namespace zlv
