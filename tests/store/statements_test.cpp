// Every statement against a real database file holding a handful of rows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "store_fixture.h"

namespace zlv::test {
namespace {

// Rows are inserted out of key order so that only the statements' ORDER BY can sort them.
// 府中市 exists in two prefectures; 2 of 13's postal codes are flagged and never targets.
constexpr const char* kRows = R"sql(
INSERT INTO T01_AREA VALUES (14, '神奈川県'), (1, '北海道'), (13, '東京都');
INSERT INTO T02_CITY VALUES
  (13, 2, '府中市'), (13, 1, '千代田区'), (14, 1, '府中市'), (13, 4, '100%町'),
  (13, 3, 'O''Hare町'), (1, 1, '札幌市中央区'), (14, 2, 'axb市');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (14, 1, '2000001');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 2, '1830001');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 1, '1000001');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum, AddressCheck) VALUES (13, 1, '1000002', 1);
INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (1, 1, '0600001');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 3, '1000003');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (13, 2, '1830002');
INSERT INTO T03_POST (AreaKey, CityKey, PostNum, AddressCheck) VALUES (13, 2, '1830003', -1);
)sql";

// The store returns CP932 text; converting it lets the expectations be written in UTF-8.
std::vector<std::string> Utf8(const std::vector<std::string>& cp932Texts) {
  std::vector<std::string> texts;
  for (const auto& text : cp932Texts) texts.push_back(cp932::ToUtf8(text));
  return texts;
}

// "area|city|postal code" in UTF-8, for readable comparisons.
std::vector<std::string> Lines(const std::vector<TargetRow>& rows) {
  // Flagged codes never appear here, so any line printed comes from a target row.
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    lines.push_back(cp932::ToUtf8(row.areaName) + "|" + cp932::ToUtf8(row.cityName) + "|" +
                    row.postNum);
  }
  return lines;
}

// store_ is built before Exec adds the rows in the body; the store's later statements still see
// them.
class StatementsTest : public StoreFixture {
 protected:
  StatementsTest() : store_(file()) { Exec(kRows); }
  Store store_;
};

// The rows were inserted as 14, 1, 13, so this order comes from the key alone.
TEST_F(StatementsTest, PrefectureListInKeyOrder) {
  EXPECT_EQ(Utf8(store_.PrefectureList()),
            (std::vector<std::string>{"北海道", "東京都", "神奈川県"}));
}

// For prefecture 13 the order is CityKey 1 to 4. Prefecture 2 has no cities, so its list is empty.
TEST_F(StatementsTest, CityListOfOnePrefectureInKeyOrder) {
  EXPECT_EQ(Utf8(store_.CityList(13)),
            (std::vector<std::string>{"千代田区", "府中市", "O'Hare町", "100%町"}));
  EXPECT_EQ(Utf8(store_.CityList(14)), (std::vector<std::string>{"府中市", "axb市"}));
  EXPECT_TRUE(store_.CityList(2).empty());
}

// Asking for {14, 13} still gives 13 before 14. Within 13 the order is insertion order, so 府中市
// 1830001 comes before 千代田区. Codes flagged 1 and -1 are both left out.
TEST_F(StatementsTest, TargetsByPrefectureInAreaThenInsertionOrder) {
  EXPECT_EQ(Lines(store_.TargetsByPrefecture({14, 13})),
            (std::vector<std::string>{"東京都|府中市|1830001", "東京都|千代田区|1000001",
                                      "東京都|O'Hare町|1000003", "東京都|府中市|1830002",
                                      "神奈川県|府中市|2000001"}));
  EXPECT_EQ(Lines(store_.TargetsByPrefecture({1})),
            (std::vector<std::string>{"北海道|札幌市中央区|0600001"}));
  EXPECT_TRUE(store_.TargetsByPrefecture({2}).empty());
  // An empty key list gives no rows rather than an error.
  EXPECT_TRUE(store_.TargetsByPrefecture({}).empty());
}

TEST_F(StatementsTest, TargetsByCityOnlyInTheChosenPrefectureInInsertionOrder) {
  // Names arrive as list items; their surrounding blanks do not count.
  EXPECT_EQ(Lines(store_.TargetsByCity(13, {Sjis(" 府中市 "), Sjis("千代田区")})),
            (std::vector<std::string>{"東京都|府中市|1830001", "東京都|千代田区|1000001",
                                      "東京都|府中市|1830002"}));
  // 府中市 of 14 is found for 14 only, never through 13.
  EXPECT_EQ(Lines(store_.TargetsByCity(14, {Sjis("府中市")})),
            (std::vector<std::string>{"神奈川県|府中市|2000001"}));
  EXPECT_EQ(Lines(store_.TargetsByCity(13, {Sjis("O'Hare町")})),
            (std::vector<std::string>{"東京都|O'Hare町|1000003"}));
  // Statement text pasted from a name must stay a name.
  EXPECT_TRUE(store_.TargetsByCity(13, {"x' OR '1'='1"}).empty());
  // An empty name list gives no rows.
  EXPECT_TRUE(store_.TargetsByCity(13, {}).empty());
}

// One parameter row for the prefix lookup.
struct LookupCase {
  const char* cityPart;  // UTF-8
  const char* area;      // UTF-8; nullptr when no city begins with cityPart
};

// gtest prints a parameter through this overload in failure output.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << '"' << c.cityPart << '"'; }

class LookupAreaNameTest : public StatementsTest,
                           public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupAreaNameTest, FindsThePrefectureOfACityBeginningWithThePart) {
  const std::vector<std::string> areas = store_.LookupAreaNames(Sjis(GetParam().cityPart));
  // The message after << is evaluated only when the expectation fails, that is when areas is not
  // empty, so front() is never called on an empty vector.
  if (GetParam().area == nullptr) {
    EXPECT_TRUE(areas.empty()) << cp932::ToUtf8(areas.front());
  } else {
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(cp932::ToUtf8(areas.front()), GetParam().area);
  }
}

// The name generator yields case0 to case9, because UTF-8 city parts are not valid gtest names.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupAreaNameTest,
    ::testing::Values(LookupCase{"千代田区", "東京都"}, LookupCase{"札幌市", "北海道"},
                      LookupCase{"O'Hare", "東京都"}, LookupCase{"100%", "東京都"},
                      LookupCase{"AXB", "神奈川県"},  // ASCII case is ignored, as Jet does
                      LookupCase{"1%町", nullptr},    // % and _ are literal characters
                      LookupCase{"a_b", nullptr}, LookupCase{"a\\", nullptr},
                      LookupCase{"中央区", nullptr},  // the part must begin the name
                      LookupCase{"大阪市", nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StatementsTest, OutputHistoryRecordsAndForgetsShops) {
  // The ids hold a quote, % and _, so they must be bound as values and compared as exact text.
  for (const std::string id : {"shop'1", "50%_off", "abc"}) {
    EXPECT_FALSE(store_.ShopKnown(id)) << id;
    store_.InsertShop(id);
    EXPECT_TRUE(store_.ShopKnown(id)) << id;
  }
  // "shop" is a prefix of a known id but is not itself known: the check is an exact match.
  EXPECT_FALSE(store_.ShopKnown("shop"));
  EXPECT_FALSE(store_.ShopKnown("' OR ''='"));
  EXPECT_THROW(store_.InsertShop("abc"), StoreError);  // the unique index holds

  // Clearing the history forgets every shop.
  store_.ClearOutputHistory();
  EXPECT_FALSE(store_.ShopKnown("shop'1"));
  EXPECT_FALSE(store_.ShopKnown("abc"));
}

// The cities come in area then city order, each with its keys and both names.
TEST_F(StatementsTest, AllCitiesWithKeysAndNamesInKeyOrder) {
  std::vector<std::string> lines;
  for (const auto& city : store_.AllCities()) {
    lines.push_back(std::to_string(city.areaKey) + "," + std::to_string(city.cityKey) + "," +
                    cp932::ToUtf8(city.areaName) + "," + cp932::ToUtf8(city.cityName));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"1,1,北海道,札幌市中央区", "13,1,東京都,千代田区",
                                             "13,2,東京都,府中市", "13,3,東京都,O'Hare町",
                                             "13,4,東京都,100%町", "14,1,神奈川県,府中市",
                                             "14,2,神奈川県,axb市"}));
}

// After the clear no prefecture has targets; rows inserted afterwards become targets in insertion
// order.
TEST_F(StatementsTest, PostalCodesClearedAndRefilledBecomeTargetsInInsertionOrder) {
  store_.ClearPostalCodes();
  EXPECT_TRUE(store_.TargetsByPrefecture({1, 13, 14}).empty());

  EXPECT_TRUE(store_.InsertPostalCode(13, 2, "1830005"));
  EXPECT_TRUE(store_.InsertPostalCode(13, 1, "1000001"));
  // The same code twice is accepted and returned twice.
  EXPECT_TRUE(store_.InsertPostalCode(13, 1, "1000001"));  // the rebuild may repeat a code
  EXPECT_EQ(Lines(store_.TargetsByPrefecture({13})),
            (std::vector<std::string>{"東京都|府中市|1830005", "東京都|千代田区|1000001",
                                      "東京都|千代田区|1000001"}));
}

// When the table is gone, the insert reports false instead of throwing.
TEST_F(StatementsTest, RefusedPostalCodeInsertReportsFalse) {
  Exec("DROP TABLE T03_POST");
  EXPECT_FALSE(store_.InsertPostalCode(13, 1, "1000001"));
}

TEST_F(StatementsTest, TransactionCommitsOrRollsBack) {
  // A rollback with no open transaction must not throw.
  store_.Rollback();  // nothing open: harmless
  store_.BeginTransaction();
  store_.InsertShop("a");
  store_.Rollback();
  EXPECT_FALSE(store_.ShopKnown("a"));

  store_.BeginTransaction();
  store_.InsertShop("b");
  store_.Commit();
  // A second Store on the same file sees the committed row.
  EXPECT_TRUE(Store(file()).ShopKnown("b"));
}

// Renaming the file after the first statement leaves the store working, which shows the connection
// stays open.
TEST_F(StatementsTest, ConnectionStaysOpenAfterTheFirstStatement) {
  store_.InsertShop("a");
  std::filesystem::rename(file(), file().parent_path() / "moved.db");
  EXPECT_TRUE(store_.ShopKnown("a"));
}

// The database sits at db/zlv_data.db under the given folder.
TEST(StorePathTest, DatabaseBesideTheProgramInDb) {
  EXPECT_EQ(Store::DatabasePath("/opt/zlv"), std::filesystem::path("/opt/zlv/db/zlv_data.db"));
}

}  // namespace
}  // namespace zlv::test
