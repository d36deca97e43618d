/*
 * Exercises the database side of StoreRunHost on the fixture's database file: which postal-code
 * targets a prefecture or city selection yields and in what order, when a shop counts as known,
 * and which prefecture an address gets. DatabaseOnlyHost stubs out the progress and end
 * notifications, so only store calls run.
 */
#include "run/store_run_host.h"

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "run_db_fixture.h"

namespace zlv {
namespace {

using test::Utf8;

// The store side alone; the front-end parts do nothing here.
class DatabaseOnlyHost : public StoreRunHost {
 public:
  using StoreRunHost::StoreRunHost;
  void InitProgress(int) override {}
  void StepProgress() override {}
  void ShowShopProgress(const std::string&) override {}
  void NotifyEnd(const RunOutcome&) override {}
};

class StoreRunHostTest : public test::RunDbFixture {
 protected:
  std::vector<std::string> Targets(const RunSelection& selection) {
    std::vector<std::string> lines;
    for (const TargetRow& row : host_.SelectTargets(selection))
      lines.push_back(row.postNum + "," + Utf8(row.areaName) + "|" + Utf8(row.cityName));
    return lines;
  }
  // store_ must be declared before host_, which is constructed from it.
  Store store_{DatabaseFile()};
  DatabaseOnlyHost host_{store_};
};

TEST_F(StoreRunHostTest, PrefectureTargetsComeInPrefectureThenRowOrder) {
  RunSelection selection;
  selection.areas = PrefectureSelection{{14, 13}};
  // Prefecture 13's rows come before 14's although 14 is named first. Within 13, rows stay in
  // table order and are not grouped by city.
  EXPECT_EQ(Targets(selection),
            (std::vector<std::string>{"1000001,東京都|千代田区", "1830001,東京都|府中市",
                                      "1000003,東京都|千代田区", "2310001,神奈川県|横浜市中区"}));
  selection.areas = PrefectureSelection{{27}};
  EXPECT_EQ(Targets(selection), std::vector<std::string>{"5300001,大阪府|大阪市北区"});
  selection.areas = PrefectureSelection{};
  EXPECT_TRUE(Targets(selection).empty());
}

TEST_F(StoreRunHostTest, CityTargetsStayInsideTheChosenPrefecture) {
  RunSelection selection;
  // 大阪市北区 is not matched, since only prefecture 13's cities count.
  selection.areas = CitySelection{13, {Sjis("千代田区"), Sjis("大阪市北区")}};
  EXPECT_EQ(Targets(selection),
            (std::vector<std::string>{"1000001,東京都|千代田区", "1000003,東京都|千代田区"}));
  // An empty city list yields no targets, not every city.
  selection.areas = CitySelection{13, {}};
  EXPECT_TRUE(Targets(selection).empty());
}

// Looking a shop up never records it; only a written record does, once.
TEST_F(StoreRunHostTest, AShopIsKnownOnceItsRecordWasWritten) {
  EXPECT_FALSE(host_.CheckShopKnown("12345"));
  // A lookup never records, so asking twice stays false.
  EXPECT_FALSE(host_.CheckShopKnown("12345"));
  host_.RecordShopWritten("12345", {});
  EXPECT_TRUE(host_.CheckShopKnown("12345"));
  host_.RecordShopWritten("12345", {});  // again: no second row, no error
  // Matching is exact: a prefix of a known ID is not known.
  EXPECT_FALSE(host_.CheckShopKnown("1234"));
  // An ID holding quotes is stored and matched as given.
  host_.RecordShopWritten("x' OR '1'='1", {});
  EXPECT_TRUE(host_.CheckShopKnown("x' OR '1'='1"));
  EXPECT_FALSE(host_.CheckShopKnown("x"));
}

TEST_F(StoreRunHostTest, PrefectureIsFoundForAddressesStartingWithACity) {
  struct Case {
    const char* address;
    const char* prefecture;
  };
  const Case cases[] = {
      {"横浜市中区山下町1-1", "神奈川県"}, {"府中市宮西町1-1", "東京都"},
      {"府中町大須1-1", "大阪府"},         {"東京都千代田区丸の内1", ""},
      {"名古屋市中区栄1-1", ""},           {"千代田", ""},
  };
  // The prefecture is found only when the address starts with a whole known city name. An address
  // that already starts with a prefecture gets an empty result.
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(host_.LookupAreaName(Sjis(c.address), "")), c.prefecture) << c.address;
}

// 府中市 is a city of 東京都 and of 広島県: the prefecture being walked decides, when it is one
// of them; otherwise the lowest key, as for any address.
TEST_F(StoreRunHostTest, ACityNameOfSeveralPrefecturesTakesTheWalkedOne) {
  const std::string address = Sjis("府中市府川町1-1");
  EXPECT_EQ(Utf8(host_.LookupAreaName(address, Sjis("広島県"))), "広島県");
  EXPECT_EQ(Utf8(host_.LookupAreaName(address, Sjis("東京都"))), "東京都");
  // A walked prefecture that does not hold the city falls back to the lowest key.
  EXPECT_EQ(Utf8(host_.LookupAreaName(address, Sjis("大阪府"))), "東京都");
  EXPECT_EQ(Utf8(host_.LookupAreaName(Sjis("横浜市中区山下町1-1"), Sjis("広島県"))), "神奈川県");
}

}  // namespace
}  // namespace zlv
