// What a run's requests came to: how many were made, and which got no response, by kind, with
// the cause of the last failure. A run where every request failed did not find "nothing": it
// could not look.
#pragma once

#include <array>
#include <string>

namespace zlv {

enum class RequestKind { kAddressAnswer, kListing, kDetail, kPostalCode };

struct RequestTally {
  int made = 0;
  std::array<int, 4> failed{};  // by RequestKind
  std::string lastFailureCause;  // UTF-8, for the user

  void Count(RequestKind kind, bool answered, const std::string& failureCause);
  int FailedTotal() const;
  bool AllFailed() const { return made > 0 && FailedTotal() == made; }
};

// "読み込めなかったページが 3 件ありました（店舗一覧 2 件、郵便番号 1 件）。"; empty when none failed.
std::string UnreadPagesText(const RequestTally& tally);

// The run's error when every request failed, naming the last cause.
std::string AllRequestsFailedText(const RequestTally& tally);

}  // namespace zlv
