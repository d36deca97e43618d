// The reference database the build produces from the pinned Japan Post data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "store/store.h"

namespace zlv::test {
namespace {

class BuiltDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails when the database has not been built under ZLV_BUILD_DIR/bin.
    if (!std::filesystem::exists(file_)) GTEST_SKIP() << "not built: " << file_;
  }
  const std::filesystem::path file_ = Store::DatabasePath(ZLV_BUILD_DIR "/bin");
};

TEST_F(BuiltDatabaseTest, AllPrefecturesAsTheListShowsThem) {
  Store store(file_);
  const auto names = store.PrefectureList();
  ASSERT_EQ(names.size(), kPrefectureNames.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The list is in key order, so index i holds prefecture key i + 1.
    EXPECT_EQ(cp932::ToUtf8(names[i]), kPrefectureNames[i]) << "key " << i + 1;
  }
}

TEST_F(BuiltDatabaseTest, EveryCityNumberedFromOneWithinItsPrefecture) {
  Store store(file_);
  const auto cities = store.AllCities();
  EXPECT_GT(cities.size(), 1800u);
  EXPECT_LT(cities.size(), 2000u);
  std::map<int, int> lastKey;
  std::set<std::pair<int, std::string>> names;
  for (const auto& city : cities) {
    // lastKey starts at 0 for each prefecture, so its first city must have key 1 and the keys
    // climb by one in the order AllCities returns them; a name may repeat across prefectures but
    // not within one.
    EXPECT_EQ(city.cityKey, ++lastKey[city.areaKey]) << cp932::ToUtf8(city.cityName);
    EXPECT_TRUE(names.emplace(city.areaKey, city.cityName).second)
        << "repeated: " << cp932::ToUtf8(city.cityName);
  }
  // Every one of the 47 prefectures has at least one city.
  EXPECT_EQ(lastKey.size(), 47u);
  EXPECT_EQ(cp932::ToUtf8(store.CityList(1).front()), "札幌市中央区");
}

TEST_F(BuiltDatabaseTest, CityKeysFollowTheLocalGovernmentCodes) {
  // City name mapped to its expected {prefecture key, city key}.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"秋田市", {5, 1}},   {"相馬市", {7, 8}},  {"魚沼市", {15, 25}},
      {"養父市", {28, 30}}, {"島原市", {42, 3}}, {"天草市", {43, 17}}};
  Store store(file_);
  std::map<std::string, std::pair<int, int>> found;
  for (const auto& city : store.AllCities()) {
    const auto name = cp932::ToUtf8(city.cityName);
    if (expected.contains(name)) found[name] = {city.areaKey, city.cityKey};
  }
  EXPECT_EQ(found, expected);
}

TEST_F(BuiltDatabaseTest, PostalCodesAreSevenDigitTargetsInAscendingOrder) {
  Store store(file_);
  std::vector<int> all(47);
  for (int i = 0; i < 47; ++i) all[i] = i + 1;
  const auto targets = store.TargetsByPrefecture(all);
  EXPECT_GT(targets.size(), 110000u);
  std::string previousArea;
  std::string previousCode;
  for (const auto& row : targets) {
    ASSERT_EQ(row.postNum.size(), 7u) << row.postNum;
    ASSERT_TRUE(std::all_of(row.postNum.begin(), row.postNum.end(), [](char c) {
      return c >= '0' && c <= '9';
    })) << row.postNum;
    // Order is checked only within a run of the same prefecture; for equal-length digit strings,
    // string order equals numeric order.
    if (row.areaName == previousArea) {
      ASSERT_LE(previousCode, row.postNum);
    }
    previousArea = row.areaName;
    previousCode = row.postNum;
  }
  const auto akita = store.TargetsByCity(5, {Sjis("秋田市")});
  ASSERT_FALSE(akita.empty());
  EXPECT_EQ(akita.front().postNum.substr(0, 2), "01");
  // Looking up the city name 秋田市 must give 秋田県 as the first prefecture.
  const std::vector<std::string> akitaAreas = store.LookupAreaNames(Sjis("秋田市"));
  ASSERT_FALSE(akitaAreas.empty());
  EXPECT_EQ(cp932::ToUtf8(akitaAreas.front()), "秋田県");
}

}  // namespace
}  // namespace zlv::test
