// Ground truth: the walk of a run over the simulator's pages, and its command-line form.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "fixture_db.h"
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

// Each test gets a fresh temporary folder holding the fixture database, reference data loaded from
// it, a World seeded with 1, and truth options whose portal root prefixes the detail URLs.
class SimTruth : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFixtureDb(dir_ / "ref.db");
    data_ = std::make_unique<sim::ReferenceData>(sim::ReferenceData::Load(dir_ / "ref.db"));
    // The world is built from *data_, so the reference data must be loaded first.
    world_ = std::make_unique<sim::World>(*data_, 1);
    options_.portalRoot = "https://127.0.0.1:4433";
  }
  // Selection braces follow the order {prefectures, city prefecture, cities, genres}; -1 in genres
  // is the all-genres entry, labelled 全ジャンル.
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
    // A postal column is the mark followed by 3 digits, a hyphen and 4 digits, so its length is
    // the mark plus 8 and the hyphen sits 3 bytes after the mark.
    if (v.size() != mark.size() + 8 || !v.starts_with(mark) || v[mark.size() + 3] != '-')
      return false;
    std::string digits = v.substr(mark.size(), 3) + v.substr(mark.size() + 4);
    return digits.find_first_not_of("0123456789") == std::string::npos;
  };
  int withPostal = 0;
  for (const ShopRecord& r : records) {
    // insert returns false for an id already seen, flagging a shop listed twice.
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
  // More than half the records carry a postal code; doubling the count avoids integer division.
  EXPECT_GT(withPostal * 2, static_cast<int>(records.size()));
  // The same world and selection give byte-equal CSV, while a world seeded with 2 gives different
  // CSV.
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
      // The check passes when at least one selected genre that the shop has appears in its genre
      // column.
      if (g == 4 || g == 5 || g == 20)
        labelled |= cp932::Contains(r.columns[4], Sjis(kGenres[g].name));
    }
    EXPECT_TRUE(labelled) << cp932::ToUtf8(r.columns[4]);
  }
}

TEST_F(SimTruth, HistoryKeptFromEarlierRunsIsSkipped) {
  std::vector<ShopRecord> all = Records({{13}, 0, {}, {-1}});
  ASSERT_GT(all.size(), 2u);
  // Marking the first and third records as known removes just those two; the rest keep their
  // order, so the second becomes the first.
  options_.knownShops = {all[0].id, all[2].id};
  std::vector<ShopRecord> rest = Records({{13}, 0, {}, {-1}});
  ASSERT_EQ(rest.size(), all.size() - 2);
  EXPECT_EQ(rest[0].id, all[1].id);
}

TEST_F(SimTruth, CityFirstAddressesGetTheirPrefecture) {
  int cityFirst = 0;
  for (std::size_t city = 0; city < data_->cities().size(); ++city) {
    if (data_->cities()[city].areaKey != 13) continue;
    const std::string& name = data_->cities()[city].name;
    for (int k = 0; k < world_->PoolSize(city); ++k) {
      const sim::Shop shop = world_->MakeShop(city, k);
      // Every shop of every Tokyo city is checked: the record's address starts with 東京都 and the
      // city, even when the page wrote the city first.
      const std::string address =
          cp932::ToUtf8(sim::RecordOf(*world_, shop, "和食", options_).columns[sim::kAddress]);
      EXPECT_TRUE(address.starts_with("東京都" + name)) << address;
      for (const sim::DetailItem& item : shop.items) {
        if (item.heading != "住所") continue;
        const std::string& written = item.entries.front().front();
        // A 住所 entry starts with the city name exactly when the prefecture is not written.
        EXPECT_EQ(written.starts_with(name), !shop.address.prefectureWritten) << written;
        if (shop.address.prefectureWritten) continue;
        ++cityFirst;
        // A city both Tokyo and Hiroshima have never stands first.
        EXPECT_NE(name, "府中市");
      }
    }
  }
  EXPECT_GT(cityFirst, 0);
}

// One shop with every shape a column rule has to deal with, and the record the portal's
// reader copies from it.
TEST_F(SimTruth, ARecordIsWhatAReaderCopiesFromTheShop) {
  // Takes the last row of 千代田区 whose lookup answer is not multiline, falling back to the city's
  // first row.
  const std::size_t city = *data_->FindCityByName(13, "千代田区");
  std::size_t row = data_->cities()[city].rows.front();
  for (std::size_t r : data_->cities()[city].rows) {
    if (!world_->LookupAnswerIsMultiline(r)) row = r;
  }
  const std::string town = world_->Town(row);
  const std::string& code = data_->posts()[row].postNum;

  sim::Shop shop = world_->MakeShop(city, 0);
  shop.listingName = "Café Lune";
  shop.status = "営業時間外";
  shop.icons = {{"icon-reserve.svg", "予約注文 受付中"},
                {"icon-eco.svg", "エコ容器&amp;割り箸なし"}};
  shop.spans = {"★3.1", "(12件)", "20～50分", "★4.2", "1,500円以上からお届け"};
  shop.name = "";  // no menu link
  shop.genreText = "中華";
  shop.detailCrumb = true;
  shop.intro = "　&quot;濃厚&quot;スープ。    自家製麺。";
  shop.address = {row, false, sim::StreetNotation::kChomeKanji};
  shop.items = {
      {"受付時間", "p-shop-info__list", false, {{"11:00～14:30"}, {"17:00～22:00"}}},
      {"最低注文条件", "", false, {{""}}},
      {"住所", "", false, {{"千代田区" + town + "一丁目2-3"}, {"&nbsp;ﾊﾟｰｸﾊｲﾂ101"}}},
      {"ご利用できるお支払い方法",
       "p-shop-info__pay",
       true,
       {{"クレジットカード"}, {"電子マネー"}}},
      {"店舗からのコメント", "", false, {{"改行の前", "改行の後"}, {"二つ目"}}},
      {"Information", "p-shop-info__news", false, {}},
  };
  sim::Columns listing;  // expected, in UTF-8
  listing[sim::kShopId] = shop.id;
  // "é" has no CP932 form, so the expected name holds '?' after conversion.
  listing[sim::kName] = "Caf? Lune";
  listing[sim::kStatus] = "営業時間外";
  listing[sim::kGenre] = "中華";
  listing[sim::kMinimumOrder] = "1,500円以上からお届け";
  listing[sim::kRating] = "★4.2";
  // Remarks join the icon labels (the reservation label cut at its space, &amp; kept as written)
  // with every non-star span; the rating is the last star span.
  listing[sim::kRemarks] =
      "予約注文、エコ容器&amp;割り箸なし、(12件)、20～50分、1,500円以上からお届け";
  listing[sim::kDetailUrl] = "https://127.0.0.1:4433/shopDetail/" + shop.id;
  sim::Columns full = listing;
  // The expected introduction loses its leading full-width space and the &quot; entities, and its
  // run of four spaces becomes two.
  full[sim::kIntroduction] = "濃厚スープ。  自家製麺。";
  full[sim::kHours] = "11:00～14:30、17:00～22:00";
  full[sim::kPostalCode] = "〒" + code.substr(0, 3) + "-" + code.substr(3);
  full[sim::kAddress] = "東京都千代田区" + town + "一丁目2-3 &nbsp;ﾊﾟｰｸﾊｲﾂ101";
  full[sim::kPayment] = "クレジットカード / 電子マネー";
  // Only the last line of each comment entry is kept ("改行の後", "二つ目"), joined by a space.
  full[sim::kComment] = "改行の後 二つ目";
  auto utf8 = [](const sim::Columns& columns) {
    sim::Columns out;
    for (std::size_t c = 0; c < columns.size(); ++c) out[c] = cp932::ToUtf8(columns[c]);
    return out;
  };
  sim::ShopRecord record = sim::RecordOf(*world_, shop, "中華", options_);
  EXPECT_EQ(record.id, shop.id);
  EXPECT_EQ(utf8(record.columns), full);
  // listingOnly holds what the listing page alone yields; the full columns add the detail page's
  // introduction, hours, postal code, address, payment and comment.
  EXPECT_EQ(utf8(record.listingOnly), listing);

  // The genre label joins a page genre that lacks it, and stands alone without the page.
  record = sim::RecordOf(*world_, shop, "全ジャンル", options_);
  EXPECT_EQ(cp932::ToUtf8(record.columns[sim::kGenre]), "中華、全ジャンル");
  EXPECT_EQ(cp932::ToUtf8(record.listingOnly[sim::kGenre]), "全ジャンル");

  // No postal code: a chome of 十 and more, a street without a number, no service configured.
  for (sim::StreetNotation street :
       {sim::StreetNotation::kChomeTens, sim::StreetNotation::kNoNumber}) {
    shop.address.street = street;
    EXPECT_EQ(sim::RecordOf(*world_, shop, "中華", options_).columns[sim::kPostalCode], "");
  }
  shop.address.street = sim::StreetNotation::kChomeFullWidth;
  EXPECT_NE(sim::RecordOf(*world_, shop, "中華", options_).columns[sim::kPostalCode], "");
  options_.postalLookup = false;
  EXPECT_EQ(sim::RecordOf(*world_, shop, "中華", options_).columns[sim::kPostalCode], "");
}

TEST_F(SimTruth, CommandLineTruthEqualsTheLibrary) {
  // The CLI lists genres as 20,5 and the library gets {5, 20}, so the output must not depend on
  // that order.
  std::string command = SimExecutable().string() + " --truth --root https://127.0.0.1:4433 --db " +
                        (dir_ / "ref.db").string() +
                        " --pref 13 --cities 千代田区,中央区 --genres 20,5";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  // Reads the simulator's standard output until end of file.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // pclose returns the wait status, which is 0 only when the simulator exited with code 0.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, sim::ExpectedCsv(Records({{}, 13, {"千代田区", "中央区"}, {5, 20}})));
}

}  // namespace
}  // namespace zlv::test
