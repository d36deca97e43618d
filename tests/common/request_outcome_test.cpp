// Which statuses each kind of request takes as an answer, which failures are asked again, and
// how long the wait before the next try is.
#include "common/net/request_outcome.h"

#include <gtest/gtest.h>

#include "common/retry_wait.h"

namespace zlv {
namespace {

TEST(RequestOutcomeTest, StatusesAreJudgedByKindOfRequest) {
  const struct {
    long status;
    bool page;     // a listing or detail page takes it
    bool service;  // the address service, the postal lookup and the postal site take it
    bool transient;
  } rows[] = {
      {200, true, true, false},  {204, true, true, false},   {301, false, false, false},
      {404, true, false, false}, {410, true, false, false},  {403, false, false, false},
      {429, false, false, true}, {500, false, false, false}, {502, false, false, true},
      {503, false, false, true}, {504, false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    const RequestOutcome page = Judged(Answered(row.status), AnswerRule::kPage);
    const RequestOutcome service = Judged(Answered(row.status), AnswerRule::kService);
    EXPECT_EQ(page.Ok(), row.page);
    EXPECT_EQ(service.Ok(), row.service);
    if (!service.Ok()) {
      EXPECT_EQ(service.kind, Outcome::kHttpStatus);
      EXPECT_EQ(OutcomeKey(service.kind), std::string("httpStatus"));
      EXPECT_EQ(DescribeOutcome(service),
                "サーバーがエラーを返しました（HTTP " + std::to_string(row.status) + "）");
    }
    EXPECT_EQ(IsTransient(service), row.transient);
  }
  for (Outcome kind : {Outcome::kConnect, Outcome::kTimeout, Outcome::kStall, Outcome::kCut})
    EXPECT_TRUE(IsTransient(FailedAs(kind, ""))) << OutcomeKey(kind);
  for (Outcome kind : {Outcome::kTls, Outcome::kTooLarge, Outcome::kOffsite, Outcome::kStoreFailed,
                       Outcome::kCancelled, Outcome::kOk})
    EXPECT_FALSE(IsTransient(FailedAs(kind, ""))) << OutcomeKey(kind);
  EXPECT_FALSE(FailedAs(Outcome::kCancelled, "").Failed());
}

TEST(RequestOutcomeTest, RetriesWaitForTheServerOrOurOwnScaledWait) {
  NetworkSettings net;  // Retries 2, RetryMaxSeconds 300, PauseScale 100
  RequestOutcome busy = Answered(503);
  busy = Judged(busy, AnswerRule::kService);
  EXPECT_EQ(RetryWaitMs(busy, 1, net), 10'000);
  EXPECT_EQ(RetryWaitMs(busy, 2, net), 30'000);
  EXPECT_EQ(RetryWaitMs(busy, 3, net), std::nullopt);  // two retries made
  net.pauseScale = 5;
  EXPECT_EQ(RetryWaitMs(busy, 1, net), 500);
  busy.retryAfterSeconds = 120;  // the server's wait is never scaled nor shortened
  EXPECT_EQ(RetryWaitMs(busy, 1, net), 120'000);
  busy.retryAfterSeconds = 301;
  EXPECT_EQ(RetryWaitMs(busy, 1, net), std::nullopt);
  EXPECT_EQ(RetryWaitMs(Judged(Answered(500), AnswerRule::kService), 1, net), std::nullopt);
  net.retries = 0;
  EXPECT_EQ(RetryWaitMs(FailedAs(Outcome::kCut, ""), 1, net), std::nullopt);
}

}  // namespace
}  // namespace zlv
