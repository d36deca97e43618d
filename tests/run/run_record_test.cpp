// The selection of an interrupted run's record as --resume reads it back.
#include "run/run_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace zlv {
namespace {

// The selection the program wrote comes back; one edited to hold a key that is no whole number
// in int's range (a fraction, beyond int, one that would wrap to a valid key such as
// 4294967309 to 13) cannot be read, instead of being cast to some key.
TEST(RunRecordTest, ASelectionKeyBeyondAWholeIntCannotBeRead) {
  RunSelection selection;
  selection.areas = PrefectureSelection{{13, 14}};
  selection.genres = {1, 2};
  const std::optional<RunSelection> back = SelectionFromJson(SelectionToJson(selection));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<PrefectureSelection>(back->areas).keys, (std::vector<int>{13, 14}));
  EXPECT_EQ(back->genres, (std::vector<int>{1, 2}));
  for (const char* key : {"1e300", "13.0", "4294967309", "-4294967283", "18446744073709551615"}) {
    SCOPED_TRACE(key);
    const std::string k(key);
    EXPECT_FALSE(
        SelectionFromJson(R"({"prefectures":[)" + k + R"(],"allGenres":false,"genres":[1]})"));
    EXPECT_FALSE(
        SelectionFromJson(R"({"prefectures":[13],"allGenres":false,"genres":[)" + k + "]}"));
    EXPECT_FALSE(SelectionFromJson(R"({"cityPrefecture":)" + k +
                                   R"(,"cities":["x"],"allGenres":false,"genres":[1]})"));
  }
  EXPECT_FALSE(SelectionFromJson(R"({"prefectures":13,"allGenres":false,"genres":[1]})"));
}

}  // namespace
}  // namespace zlv
