// What the end message and the report say of a run's failures and waits, and that a kept run's
// counts come back whole from its record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run/request_tally.h"
#include "run/run_counts.h"
#include "run/run_waits.h"

namespace zlv {
namespace {

RequestOutcome Status(long status, long retryAfter = -1) {
  return {Outcome::kHttpStatus, status, retryAfter, {}};
}

RunCounts CountsWithFailures() {
  RunCounts counts;
  RequestTally& tally = counts.requests;
  tally.Count(RequestKind::kListing, Status(503));
  tally.Count(RequestKind::kListing, Status(503));
  tally.Count(RequestKind::kDetail, Status(500));
  tally.Count(RequestKind::kDetail, FailedAs(Outcome::kCut, "x"));
  tally.CountUnread(RequestKind::kDetail, kNoItemsKey);
  return counts;
}

// Each failure is named with the status it had, never "HTTP 0"; a detail page without a
// labelled item is an unread page that does not feed the failures in a row.
TEST(RunCountsTest, TheBreakdownNamesEachStatusAndThePagesWithoutItems) {
  const RunCounts counts = CountsWithFailures();
  const std::string text = CountsText(counts);
  EXPECT_NE(text.find("失敗の原因: 通信が途中で切れました 1 件、"
                      "サーバーがエラーを返しました（HTTP 500） 1 件、"
                      "サーバーがエラーを返しました（HTTP 503） 2 件、"
                      "ページに読み取れる項目がありませんでした 1 件\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("HTTP 0"), std::string::npos);
  EXPECT_EQ(counts.requests.failed[static_cast<std::size_t>(RequestKind::kDetail)], 3);
  EXPECT_EQ(counts.requests.failedInARow[static_cast<std::size_t>(RequestKind::kDetail)], 2);
  EXPECT_NE(UnreadPagesText(counts.requests).find("読み込めなかったページが 5 件ありました"),
            std::string::npos);
  EXPECT_EQ(counts.requests.lastFailureCause, "店舗詳細のページに読み取れる項目がありませんでした");
}

// Characters past the carry table are told, and kept with the run's record; a run without
// any keeps the report's shape.
TEST(RunCountsTest, CharactersWrittenAsQuestionMarksAreToldAndKept) {
  RunCounts counts;
  EXPECT_EQ(CountsText(counts).find("種類は"), std::string::npos);
  EXPECT_FALSE(nlohmann::json::parse(CountsToJson(counts)).contains("charactersAsQuestionMarks"));
  counts.charactersAsQuestionMarks = 3;
  EXPECT_NE(CountsText(counts).find("ページの文字のうち 3 種類は"), std::string::npos);
  EXPECT_EQ(CountsFromJson(CountsToJson(counts)).charactersAsQuestionMarks, 3);
  EXPECT_EQ(nlohmann::json::parse(ReportJson(counts, "finished", 0, "", "out.csv", false))
                .value("charactersAsQuestionMarks", 0),
            3);
}

TEST(RunCountsTest, WaitsAreToldApartFromThePausesAndSurviveTheRecord) {
  RunCounts counts = CountsWithFailures();
  counts.pauseSeconds = 12;
  counts.retryWaitSeconds = 610;
  counts.serverWaitSeconds = 600;
  counts.serverWaitsAsked = 2;
  counts.workSeconds = 3;
  EXPECT_NE(CountsText(counts).find("時間: 決まった待ち時間 12.0 秒、送り直す前の待ち時間 610.0 "
                                    "秒（うちサーバーの指示 600.0 秒、2 回）、それ以外 3.0 秒\n"),
            std::string::npos)
      << CountsText(counts);
  // A run without waits says what it always said.
  EXPECT_NE(CountsText(RunCounts{}).find("時間: 決まった待ち時間 0.0 秒、それ以外 0.0 秒\n"),
            std::string::npos);

  const nlohmann::json report = nlohmann::json::parse(CountsToJson(counts));
  EXPECT_EQ(report["failuresByCause"]["noItems"], 1);
  EXPECT_EQ(report["failuresByStatus"]["503"], 2);
  EXPECT_EQ(report["serverAskedToWait"], 2);
  EXPECT_EQ(report["seconds"]["serverWaits"], 600.0);
  EXPECT_EQ(report["seconds"]["retryWaits"], 610.0);

  const RunCounts back = CountsFromJson(CountsToJson(counts));
  EXPECT_EQ(CountsText(back), CountsText(counts));
  // A record kept before statuses were counted: its httpStatus failures keep their plain name.
  nlohmann::json old = report;
  old.erase("failuresByStatus");
  EXPECT_NE(CountsText(CountsFromJson(old.dump())).find("サーバーがエラーを返しました 3 件"),
            std::string::npos)
      << CountsText(CountsFromJson(old.dump()));
  // Keys that are not statuses are passed over, not thrown at the reader.
  old["failuresByStatus"] = {{"abc", 1}, {"99999999999999999999", 2}};
  EXPECT_EQ(CountsFromJson(old.dump()).pairsWalked, counts.pairsWalked);
}

TEST(RunCountsTest, WaitLinesSayWhoAskedHowLongAndWhichRetry) {
  EXPECT_EQ(RetryWaitText(Status(503, 300), 300'000, 1, 2),
            "サーバーの指示で 300 秒待っています（再試行 1/2）");
  EXPECT_EQ(RetryWaitText(FailedAs(Outcome::kConnect, "refused"), 9'500, 2, 2),
            "接続先に接続できませんでした。10 秒待ってから送り直します（再試行 2/2）");
  const std::string bound = ServerWaitBoundText(13, 3600, 60);
  EXPECT_NE(bound.find("上限の 60 分"), std::string::npos);
  EXPECT_NE(bound.find("13 回"), std::string::npos);
  EXPECT_NE(bound.find("MaxServerWaitMinutes"), std::string::npos);
}

// A record edited by hand: a count that is no whole number in int's range (a fraction, a
// number beyond int, one that would wrap to a small count) is no count: the record's counts
// read as zero, as for any other value of the wrong type, and never as a cast of it.
TEST(RunCountsTest, ACountBeyondAWholeIntReadsAsNoCounts) {
  const std::string kept = CountsToJson(CountsWithFailures());
  ASSERT_GT(CountsFromJson(kept).requests.made[static_cast<std::size_t>(RequestKind::kListing)], 0);
  for (const char* value :
       {"1e300", "-1e300", "2.5", "4294967298", "-4294967294", "18446744073709551615", "\"2\""}) {
    SCOPED_TRACE(value);
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(kept);
    for (const char* path : {"/pairs", "/requests/listings/made", "/failuresByCause/httpStatus",
                             "/failuresByStatus/503"}) {
      nlohmann::ordered_json edited = json;
      edited[nlohmann::ordered_json::json_pointer(path)] = nlohmann::ordered_json::parse(value);
      const RunCounts read = CountsFromJson(edited.dump());
      EXPECT_EQ(read.pairsWalked, 0) << path;
      EXPECT_EQ(read.requests.made[static_cast<std::size_t>(RequestKind::kListing)], 0) << path;
    }
  }
}

}  // namespace
}  // namespace zlv
