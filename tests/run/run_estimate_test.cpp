// The pauses' estimate a run is planned by: each postal code's address answer once, the
// listings of each pair, at the pause scale; and its wording.
#include "run/run_estimate.h"

#include <gtest/gtest.h>

namespace zlv {
namespace {

TEST(RunEstimate, CountsEachAddressAnswerOnceAndTheListingsOfEachPair) {
  // 61 postal codes: 61 × 0.8 s, and 1.5 listings of 0.8 s for each of their pairs.
  EXPECT_EQ(EstimatedPauseSeconds(61, 1, 100), 122);
  EXPECT_EQ(EstimatedPauseSeconds(61, 3, 100), 268);
  EXPECT_EQ(EstimatedPauseSeconds(61, 3, 50), 134);
  EXPECT_EQ(EstimatedPauseSeconds(61, 3, 0), 0);
  EXPECT_EQ(EstimatedPauseSeconds(0, 3, 100), 0);
}

TEST(RunEstimate, IsWordedInMinutesAndHours) {
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {
      {0, "1 分未満（待ち時間の目安）"},           {29, "1 分未満（待ち時間の目安）"},
      {30, "約 1 分（待ち時間の目安）"},           {3599, "約 1 時間（待ち時間の目安）"},
      {4200, "約 1 時間 10 分（待ち時間の目安）"}, {7200 * 24, "約 48 時間（待ち時間の目安）"},
  };
  for (const auto& c : cases) EXPECT_EQ(PauseEstimateText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace zlv
