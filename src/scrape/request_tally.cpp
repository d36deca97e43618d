/*
 * Counts requests and failures by kind and by cause, and builds the user's texts from those
 * counts. Count is called once per request, and the two text functions read the tally afterwards.
 */
#include "scrape/request_tally.h"

#include <numeric>

namespace zlv {
namespace {

constexpr const char* kKindNames[kRequestKindCount] = {"住所の問い合わせ", "店舗一覧", "店舗詳細",
                                                       "郵便番号"};

// The sentence of a cause without the library's detail in parentheses.
std::string CauseSentence(const std::string& cause) { return cause.substr(0, cause.find("（")); }

int Sum(const std::array<int, kRequestKindCount>& counts) {
  return std::accumulate(counts.begin(), counts.end(), 0);
}

}  // namespace

void RequestTally::Count(RequestKind kind, bool answered, const std::string& failureCause) {
  ++made[static_cast<std::size_t>(kind)];
  if (answered) {
    // An answered request ends the current run of failures in a row.
    failedInARow = 0;
    return;
  }
  ++failed[static_cast<std::size_t>(kind)];
  ++failedInARow;
  // A canned or unknown failure still needs a cause the user can read.
  lastFailureCause = failureCause.empty() ? "応答がありませんでした" : failureCause;
  // The cause is cut at its first full-width opening parenthesis, so causes that differ only in
  // their detail share one entry; a cause without one is kept whole.
  ++failedByCause[CauseSentence(lastFailureCause)];
}

int RequestTally::Made() const { return Sum(made); }

int RequestTally::FailedTotal() const { return Sum(failed); }

const char* RequestKindName(std::size_t kind) { return kKindNames[kind]; }

std::string UnreadPagesText(const RequestTally& tally) {
  if (tally.FailedTotal() == 0) return {};
  std::string kinds;
  for (std::size_t kind = 0; kind < tally.failed.size(); ++kind) {
    // Kinds without failures are left out: with failed counts {0, 2, 0, 1}, only the listing and
    // postal-code kinds are named, joined by 、.
    if (tally.failed[kind] == 0) continue;
    kinds += (kinds.empty() ? "" : "、") + std::string(kKindNames[kind]) + " " +
             std::to_string(tally.failed[kind]) + " 件";
  }
  return "読み込めなかったページが " + std::to_string(tally.FailedTotal()) + " 件ありました（" +
         kinds + "）。最後の原因: " + tally.lastFailureCause;
}

std::string AllRequestsFailedText(const RequestTally& tally) {
  return "サーバーからページを 1 件も読み込めませんでした（要求 " + std::to_string(tally.Made()) +
         " 件がすべて失敗）。最後の原因: " + tally.lastFailureCause;
}

}  // namespace zlv
