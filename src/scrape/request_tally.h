// What a run's requests came to: how many were made and how many got no response, by kind;
// the failures by cause; how many failed in a row; and the cause of the last failure. A run
// where every request failed did not find "nothing": it could not look.
#pragma once

#include <array>
#include <map>
#include <string>

namespace zlv {

enum class RequestKind { kAddressAnswer, kListing, kDetail, kPostalCode };
inline constexpr std::size_t kRequestKindCount = 4;

struct RequestTally {
  std::array<int, kRequestKindCount> made{};    // by RequestKind
  std::array<int, kRequestKindCount> failed{};  // by RequestKind
  std::map<std::string, int> failedByCause;     // the cause's sentence, without its detail
  std::string lastFailureCause;                 // UTF-8, for the user, with its detail
  int failedInARow = 0;

  void Count(RequestKind kind, bool answered, const std::string& failureCause);
  int Made() const;
  int FailedTotal() const;
  bool AllFailed() const { return Made() > 0 && FailedTotal() == Made(); }
};

// The kind's name for the user: 住所の問い合わせ, 店舗一覧, 店舗詳細, 郵便番号.
const char* RequestKindName(std::size_t kind);

// "読み込めなかったページが 3 件ありました（店舗一覧 2 件、郵便番号 1 件）。最後の原因: …";
// empty when none failed.
std::string UnreadPagesText(const RequestTally& tally);

// The run's error when every request failed, naming the last cause.
std::string AllRequestsFailedText(const RequestTally& tally);

}  // namespace zlv
