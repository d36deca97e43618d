// Ground truth: the walk of a run over the simulator's pages, and its command-line form.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "fixture_db.h"
#include "sim/address_rules.h"
#include "sim/pages.h"
#include "sim/reference_reader.h"
#include "sim/shop_model.h"
#include "sim/truth.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

using sim::ExpectedRecords;
using sim::Selection;
using sim::ShopRecord;
using sim::TruthOptions;

class SimTruth : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFixtureDb(dir_ / "ref.db");
    data_ = std::make_unique<sim::ReferenceData>(sim::ReferenceData::Load(dir_ / "ref.db"));
    world_ = std::make_unique<sim::World>(*data_, 1);
    options_.portalRoot = "https://127.0.0.1:4433";
  }
  std::vector<ShopRecord> Records(Selection selection) {
    return ExpectedRecords(*world_, selection, options_);
  }

  TempDir dir_;
  std::unique_ptr<sim::ReferenceData> data_;
  std::unique_ptr<sim::World> world_;
  TruthOptions options_;
};

TEST_F(SimTruth, RecordsAreWholeAndEachShopComesOnce) {
  std::vector<ShopRecord> records = Records({{1, 5, 13, 34}, 0, {}, {-1}});
  ASSERT_GT(records.size(), 20u);
  std::set<std::string> ids;
  // 〒NNN-NNNN
  auto isPostal = [](const std::string& v) {
    const std::string mark = Sjis("〒");
    if (v.size() != mark.size() + 8 || !v.starts_with(mark) || v[mark.size() + 3] != '-')
      return false;
    std::string digits = v.substr(mark.size(), 3) + v.substr(mark.size() + 4);
    return digits.find_first_not_of("0123456789") == std::string::npos;
  };
  int withPostal = 0;
  for (const ShopRecord& r : records) {
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    EXPECT_EQ(r.columns[0], r.id);
    EXPECT_EQ(r.columns[19], "https://127.0.0.1:4433/shopDetail/" + r.id);
    EXPECT_TRUE(r.columns[4].ends_with(Sjis("全ジャンル")));
    EXPECT_EQ(r.listingOnly[4], Sjis("全ジャンル"));
    EXPECT_FALSE(r.columns[1].empty());
    EXPECT_FALSE(r.columns[9].empty());
    if (!r.columns[8].empty()) {
      ++withPostal;
      EXPECT_TRUE(isPostal(r.columns[8])) << cp932::ToUtf8(r.columns[8]);
    }
  }
  EXPECT_GT(withPostal * 2, static_cast<int>(records.size()));
  EXPECT_EQ(sim::ExpectedCsv(records), sim::ExpectedCsv(Records({{1, 5, 13, 34}, 0, {}, {-1}})));
  sim::World reseeded(*data_, 2);
  EXPECT_NE(sim::ExpectedCsv(records),
            sim::ExpectedCsv(ExpectedRecords(reseeded, {{1, 5, 13, 34}, 0, {}, {-1}}, options_)));
}

TEST_F(SimTruth, SelectionShapesTheTargetsAndTheGenres) {
  // Prefecture form: ordered by prefecture key, then row ID; flagged rows left out.
  std::vector<std::size_t> rows = sim::TargetRows(*data_, {{13, 1}, 0, {}, {-1}});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(data_->posts()[rows.front()].areaKey, 1);
  EXPECT_EQ(data_->posts()[rows.back()].areaKey, 13);
  for (std::size_t row : rows) EXPECT_EQ(data_->posts()[row].addressCheck, 0);

  // City form: only the named city of that prefecture (府中市 of Tokyo, not of Hiroshima).
  for (std::size_t row : sim::TargetRows(*data_, {{}, 13, {"府中市"}, {-1}})) {
    EXPECT_EQ(data_->posts()[row].areaKey, 13);
  }

  // Genre entries: each listed shop has the genre, and its label is appended once.
  std::vector<ShopRecord> records = Records({{13}, 0, {}, {5, 20, 4}});
  ASSERT_FALSE(records.empty());
  for (const ShopRecord& r : records) {
    auto ref = world_->ParseShopId(r.id);
    std::vector<int> genres = sim::ShopGenres(*world_, ref->first, ref->second);
    bool labelled = false;
    for (int g : genres) {
      if (g == 4 || g == 5 || g == 20)
        labelled |= cp932::Contains(r.columns[4], Sjis(kGenres[g].name));
    }
    EXPECT_TRUE(labelled) << cp932::ToUtf8(r.columns[4]);
  }
}

TEST_F(SimTruth, HistoryKeptFromEarlierRunsIsSkipped) {
  std::vector<ShopRecord> all = Records({{13}, 0, {}, {-1}});
  ASSERT_GT(all.size(), 2u);
  options_.knownShops = {all[0].id, all[2].id};
  std::vector<ShopRecord> rest = Records({{13}, 0, {}, {-1}});
  ASSERT_EQ(rest.size(), all.size() - 2);
  EXPECT_EQ(rest[0].id, all[1].id);
}

TEST_F(SimTruth, CityFirstAddressesGetTheirPrefecture) {
  const std::string tokyo = Sjis("東京都");
  int cityFirst = 0;
  for (std::size_t city = 0; city < data_->cities().size(); ++city) {
    if (data_->cities()[city].areaKey != 13) continue;
    for (int k = 0; k < world_->PoolSize(city); ++k) {
      sim::Shop shop = world_->MakeShop(city, k);
      auto read = sim::ReadDetailPage(
          *sim::DetailPage(*world_, shop.id),
          [&](const std::string& a) { return sim::CompletePrefecture(*data_, a).prefecture; });
      ASSERT_TRUE(read.columns[9]);
      EXPECT_TRUE(read.columns[9]->starts_with(tokyo)) << cp932::ToUtf8(*read.columns[9]);
      for (const sim::DetailItem& item : shop.items) {
        if (item.heading == "住所" && item.entries.front().front().rfind("東京都", 0) != 0) {
          ++cityFirst;
          // A city both Tokyo and Hiroshima have never stands first.
          EXPECT_NE(data_->cities()[city].name, "府中市");
        }
      }
    }
  }
  EXPECT_GT(cityFirst, 0);
}

TEST_F(SimTruth, CommandLineTruthEqualsTheLibrary) {
  std::string command = SimExecutable().string() + " --truth --root https://127.0.0.1:4433 --db " +
                        (dir_ / "ref.db").string() +
                        " --pref 13 --cities 千代田区,中央区 --genres 20,5";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, sim::ExpectedCsv(Records({{}, 13, {"千代田区", "中央区"}, {5, 20}})));
}

}  // namespace
}  // namespace zlv::test
