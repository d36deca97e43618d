// What a run's requests came to: how many were made and how many got no response, by kind;
// the failures by cause; how many failed in a row; and the cause of the last failure. A run
// where every request failed did not find "nothing": it could not look.
#pragma once

#include <array>
#include <iterator>
#include <map>
#include <string>

#include "common/net/request_outcome.h"

namespace zlv {

enum class RequestKind { kAddressAnswer, kListing, kDetail, kPostalCode };

// Each kind of request, in RequestKind's order: its name for the user, and its key in the run's
// report and record (stored: never renamed).
struct RequestKindText {
  RequestKind kind;
  const char* name;
  const char* key;
};
inline constexpr RequestKindText kRequestKinds[] = {
    {RequestKind::kAddressAnswer, "住所の問い合わせ", "addressAnswers"},
    {RequestKind::kListing, "店舗一覧", "listings"},
    {RequestKind::kDetail, "店舗詳細", "details"},
    {RequestKind::kPostalCode, "郵便番号", "postalLookups"},
};
inline constexpr std::size_t kRequestKindCount = std::size(kRequestKinds);
static_assert([] {
  for (std::size_t i = 0; i < kRequestKindCount; ++i) {
    if (static_cast<std::size_t>(kRequestKinds[i].kind) != i) return false;
  }
  return true;
}());

// The cause key of a detail page that answered without a labelled item: its request succeeded,
// but the page gave nothing to read.
inline constexpr const char* kNoItemsKey = "noItems";

struct RequestTally {
  std::array<int, kRequestKindCount> made{};          // by RequestKind, each request once
  std::array<int, kRequestKindCount> failed{};        // by RequestKind, after the last try
  std::array<int, kRequestKindCount> retries{};       // tries beyond the first, by RequestKind
  std::map<std::string, int> failedByCause;           // by the outcome's stable key (OutcomeKey)
  std::map<long, int> failedByStatus;                 // httpStatus failures by their status
  std::string lastFailureCause;                       // UTF-8, for the user, with its detail
  std::array<int, kRequestKindCount> failedInARow{};  // by RequestKind
  bool lastFailed = false;                            // the latest request failed

  // One request's final outcome. A cancelled request was made but did not fail.
  void Count(RequestKind kind, const RequestOutcome& outcome);
  // A page that answered but could not be read (cause kNoItemsKey): an unread page of the run,
  // but not a failed request, so it does not feed MaxFailuresInARow.
  void CountUnread(RequestKind kind, const std::string& causeKey);
  int Made() const;
  int FailedTotal() const;
};

// The kind's name for the user.
inline const char* RequestKindName(std::size_t kind) { return kRequestKinds[kind].name; }

// The sentence for the user of a failure's stable key; the key itself when unknown.
std::string CauseSentenceOfKey(const std::string& key);

// The failures by cause for the user: "サーバーがエラーを返しました（HTTP 503） 3 件、…", an
// httpStatus failure under each status it had.
std::string CausesText(const RequestTally& tally);

// "読み込めなかったページが 3 件ありました（店舗一覧 2 件、郵便番号 1 件）。最後の原因: …";
// empty when none failed.
std::string UnreadPagesText(const RequestTally& tally);

// The run's error when it wrote nothing while listing or detail pages could not be read.
std::string NothingReadText(const RequestTally& tally);

// The run's error when every request failed, naming the last cause.
std::string AllRequestsFailedText(const RequestTally& tally);

}  // namespace zlv
