/*
 * Folds each request's final outcome into a RequestTally and turns the tally into sentences for
 * the user. Count and CountUnread fill the per-kind arrays and the cause maps. CausesText,
 * UnreadPagesText, NothingReadText and AllRequestsFailedText read them back, and
 * CauseSentenceOfKey turns a stored cause key into its sentence.
 */
#include "run/request_tally.h"

#include <numeric>

namespace zlv {
namespace {

int Sum(const std::array<int, kRequestKindCount>& counts) {
  return std::accumulate(counts.begin(), counts.end(), 0);
}

}  // namespace

void RequestTally::Count(RequestKind kind, const RequestOutcome& outcome) {
  const auto index = static_cast<std::size_t>(kind);
  ++made[index];
  // An outcome that neither failed nor is Ok only adds to made: it leaves failedInARow and
  // lastFailed as they were.
  if (!outcome.Failed()) {
    if (outcome.Ok()) {
      failedInARow[index] = 0;
      lastFailed = false;
    }
    return;
  }
  ++failed[index];
  ++failedInARow[index];
  lastFailed = true;
  lastFailureCause = DescribeOutcome(outcome);
  // The status is counted apart from the cause, so that CausesText can split httpStatus failures
  // by status.
  ++failedByCause[OutcomeKey(outcome.kind)];
  if (outcome.kind == Outcome::kHttpStatus) ++failedByStatus[outcome.status];
}

// Only failed and the cause maps grow; made, failedInARow and lastFailed stay as they are.
void RequestTally::CountUnread(RequestKind kind, const std::string& causeKey) {
  ++failed[static_cast<std::size_t>(kind)];
  ++failedByCause[causeKey];
  lastFailureCause = std::string(RequestKindName(static_cast<std::size_t>(kind))) + "の" +
                     CauseSentenceOfKey(causeKey);
}

std::string CauseSentenceOfKey(const std::string& key) {
  if (key == kNoItemsKey) return "ページに読み取れる項目がありませんでした";
  // Tries each Outcome value from the first up to kOther and returns the sentence of the one whose
  // key matches; an unknown key falls through unchanged.
  for (int kind = 0; kind <= static_cast<int>(Outcome::kOther); ++kind) {
    const auto outcome = static_cast<Outcome>(kind);
    if (key == OutcomeKey(outcome)) return OutcomeSentence({outcome, 0, -1, {}});
  }
  return key;
}

std::string CausesText(const RequestTally& tally) {
  std::string text;
  const auto add = [&text](const std::string& sentence, int count) {
    text += (text.empty() ? "" : "、") + sentence + " " + std::to_string(count) + " 件";
  };
  for (const auto& [cause, count] : tally.failedByCause) {
    if (cause != OutcomeKey(Outcome::kHttpStatus)) {
      add(CauseSentenceOfKey(cause), count);
      continue;
    }
    // A record kept before statuses were counted has the cause alone: its rest is unnamed.
    int named = 0;
    for (const auto& [status, withStatus] : tally.failedByStatus) {
      add(OutcomeSentence({Outcome::kHttpStatus, status, -1, {}}), withStatus);
      named += withStatus;
    }
    // Example: failedByCause holds 5 httpStatus failures but failedByStatus names only 3 of them,
    // so the other 2 are added under the plain cause sentence.
    if (count > named) add(CauseSentenceOfKey(cause), count - named);
  }
  return text;
}

int RequestTally::Made() const { return Sum(made); }

int RequestTally::FailedTotal() const { return Sum(failed); }

std::string UnreadPagesText(const RequestTally& tally) {
  // Nothing failed, so there is no sentence, not even the last cause.
  if (tally.FailedTotal() == 0) return {};
  std::string kinds;
  for (std::size_t kind = 0; kind < tally.failed.size(); ++kind) {
    if (tally.failed[kind] == 0) continue;
    kinds += (kinds.empty() ? "" : "、") + std::string(RequestKindName(kind)) + " " +
             std::to_string(tally.failed[kind]) + " 件";
  }
  return "読み込めなかったページが " + std::to_string(tally.FailedTotal()) + " 件ありました（" +
         kinds + "）。最後の原因: " + tally.lastFailureCause;
}

std::string NothingReadText(const RequestTally& tally) {
  return "店舗情報を 1 件も書き込めませんでした。読み込めなかったページに店舗があるかもしれません"
         "（該当なしとは言えません）。" +
         UnreadPagesText(tally);
}

std::string AllRequestsFailedText(const RequestTally& tally) {
  return "サーバーからページを 1 件も読み込めませんでした（要求 " + std::to_string(tally.Made()) +
         " 件がすべて失敗）。最後の原因: " + tally.lastFailureCause;
}

}  // namespace zlv
