// The simulator's endpoints over real TLS, read the way the system reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fixture_db.h"
#include "https_fetch.h"
#include "sim/number_format.h"
#include "sim/pages.h"
#include "sim/world.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

using sim::AddressAnswer;
using sim::ReferenceData;
using sim::World;

// Percent-encodes every byte, ASCII included, as two uppercase hex digits; for example, "A" (0x41)
// becomes %41.
std::string Encode(const std::string& utf8) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Unlike the fixture's LinesOf, this gives no trailing empty line when the text ends in a newline,
// and no lines at all for empty text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class SimEndpoints : public ::testing::Test {
 protected:
  // One simulator process serves the whole suite. A local World built over the same fixture
  // database lets the tests compute the pages the process should serve.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFixtureDb(*dir_ / "ref.db");
    data_ = new ReferenceData(ReferenceData::Load(*dir_ / "ref.db"));
    world_ = new World(*data_, 1);
    sim_ = new SimProcess({*dir_ / "sim", *dir_ / "ref.db", "", ""});
  }
  // Objects are deleted in the reverse order of creation, so the process stops before the folder
  // that holds its files is removed.
  static void TearDownTestSuite() {
    delete sim_;
    delete world_;
    delete data_;
    delete dir_;
  }
  // Requests go to the process's root over TLS and are verified against the authority file the
  // process writes.
  static Fetched Get(const std::string& target) {
    return Fetch(sim_->root() + target, sim_->caFile().string());
  }
  static Fetched Post(const std::string& target, const std::string& body) {
    return Fetch(sim_->root() + target, sim_->caFile().string(), &body);
  }
  // A postal code the portal serves, with its answer.
  static std::pair<std::string, AddressAnswer> ServedCode() {
    // Returns the first postal code whose answer is not a failure, and throws if the fixture has
    // none.
    for (const auto& row : data_->posts()) {
      auto answer = world_->Answer(row.postNum);
      if (answer && !answer->failure) return {row.postNum, *answer};
    }
    throw std::runtime_error("fixture has no served postal code");
  }

  static TempDir* dir_;
  static ReferenceData* data_;
  static World* world_;
  static SimProcess* sim_;
};
TempDir* SimEndpoints::dir_;
ReferenceData* SimEndpoints::data_;
World* SimEndpoints::world_;
SimProcess* SimEndpoints::sim_;

TEST_F(SimEndpoints, AddressAnswerCutsIntoTheRecognisedPieces) {
  auto [code, answer] = ServedCode();
  Fetched f = Post("/addr/search_zip_api", "&zip=" + code);
  ASSERT_EQ(f.code, CURLE_OK);
  ASSERT_EQ(Lines(f.body).size(), 1u);
  // Cut at commas as the system does; every "pos" piece sits between an area code piece and a
  // sub-area piece.
  std::vector<std::string> pieces;
  // Cuts at every comma, whether or not it is inside quotes, as the system does; a body with no
  // comma gives a single piece.
  for (std::size_t start = 0, end; start < f.body.size(); start = end + 1) {
    end = f.body.find(',', start);
    if (end == std::string::npos) end = f.body.size();
    pieces.push_back(f.body.substr(start, end - start));
  }
  std::vector<std::string> codes;
  bool region = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Characters 1 to 3 skip the opening quote, so a piece "pos… gives the key pos.
    std::string key = pieces[i].substr(1, 3);
    if (key == "add") region = pieces[i].find("regionName\":\"\\u") != std::string::npos;
    if (key != "pos") continue;
    ASSERT_GE(i, 2u);
    ASSERT_LT(i + 1, pieces.size());
    // Takes the value after the first colon of the preceding piece. If that value holds another
    // colon, as when the piece opens a nested object, the part after it is taken, and then quotes
    // are dropped.
    std::string value = pieces[i - 1].substr(pieces[i - 1].find(':') + 1);
    if (value.find(':') != std::string::npos) value = value.substr(value.find(':') + 1);
    std::erase(value, '"');
    codes.push_back(value);
    EXPECT_EQ(pieces[i + 1].rfind("\"subAreaName\":\"", 0), 0u) << pieces[i + 1];
  }
  EXPECT_TRUE(region);
  ASSERT_EQ(codes.size(), answer.areas.size());
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], answer.areas[i].areaCode);

  // Only the first failing postal code is checked. If no code fails, the loop ends with nothing
  // asserted.
  for (const auto& row : data_->posts()) {
    auto other = world_->Answer(row.postNum);
    if (!other->failure) continue;
    EXPECT_NE(
        Post("/addr/search_zip_api", "&zip=" + row.postNum).body.find("\"dataType\":\"failure\""),
        std::string::npos);
    break;
  }
  // A code that is not in the fixture is answered with a failure.
  EXPECT_NE(Post("/addr/search_zip_api", "&zip=9999999").body.find("failure"), std::string::npos);
}

TEST_F(SimEndpoints, ListingAndDetailPagesCarryTheMarkers) {
  auto [code, answer] = ServedCode();
  const std::string area = answer.areas.front().areaCode;
  Fetched list = Get("/search/delivery/" + area + "/?sortCol=recommend&orderTyp=1");
  ASSERT_EQ(list.status, 200);
  EXPECT_GT(list.body.size(), 100000u);
  EXPECT_EQ(list.body, *sim::ListingPage(*world_, area));
  const sim::AreaRef ref = *world_->ParseAreaCode(area);
  const sim::ListingModel model = world_->Listing(ref, -1);
  ASSERT_FALSE(model.shops.empty());
  // The stated shop count is printed with thousands separators and is followed directly by a span.
  EXPECT_NE(list.body.find("justify-end items-center text-sm\">" +
                           sim::Thousands(model.statedCount) + "<span"),
            std::string::npos);

  // One article per shop of the model, in its order, each closing within the 48 tags the
  // system reads of a shop's block.
  const std::size_t city = data_->posts()[ref.row].city;
  // at only moves forward, so each shop's marker must come after the previous one, which checks
  // that shops appear in the model's order.
  std::size_t at = 0;
  for (std::size_t i = 0; i < model.shops.size(); ++i) {
    const std::string id = world_->ShopId(city, model.shops[i]);
    // The marker is shoplist-<id>-<position>, where the position counts from 1.
    at = list.body.find("shoplist-" + id + "-" + std::to_string(i + 1) + "\"", at);
    ASSERT_NE(at, std::string::npos) << id;
    const std::size_t start = list.body.rfind("<article", at);
    const std::size_t end = list.body.find("</article", at);
    // Counts the '>' characters between the article's opening and its close, one for each tag end.
    EXPECT_LE(std::count(list.body.begin() + static_cast<std::ptrdiff_t>(start),
                         list.body.begin() + static_cast<std::ptrdiff_t>(end), '>'),
              48);
  }

  // The detail page has a section for every item of the shop, in the model's order.
  const std::string id = world_->ShopId(city, model.shops.front());
  Fetched detail = Get("/shopDetail/" + id);
  ASSERT_EQ(detail.status, 200);
  EXPECT_EQ(detail.body, *sim::DetailPage(*world_, id));
  const sim::Shop shop = world_->MakeShop(city, model.shops.front());
  ASSERT_GE(shop.items.size(), 9u);
  at = 0;
  for (const sim::DetailItem& item : shop.items) {
    // Each search starts from where the previous heading was found, so the headings must appear in
    // item order.
    at = detail.body.find("<h2 class=\"p-shop-info__ttl\">" + item.heading + "</h2>", at);
    EXPECT_NE(at, std::string::npos) << item.heading;
  }

  // A paged listing URL is served, while page 999 and shop id 42 get 404.
  EXPECT_EQ(Get("/search/delivery/" + area + "/61/?sortCol=recommend&orderTyp=1").status, 200);
  EXPECT_EQ(Get("/search/delivery/" + area + "/999/").status, 404);
  EXPECT_EQ(Get("/shopDetail/42").status, 404);
}

TEST_F(SimEndpoints, PostalLookupAnswersKnownTownsOnTheFirstLine) {
  for (std::size_t row = 0; row < data_->posts().size(); ++row) {
    // Rows whose lookup answer spans several lines are skipped. Only the first single-line town is
    // checked, for its code written as three digits, a hyphen and the rest.
    if (world_->LookupAnswerIsMultiline(row)) continue;
    Fetched f = Get("/PostanWs.aspx?inputWords=" + Encode(world_->FullTown(row)));
    const std::string& code = data_->posts()[row].postNum;
    EXPECT_NE(Lines(f.body).front().find("<ZipCode>" + code.substr(0, 3) + "-" + code.substr(3) +
                                         "</ZipCode>"),
              std::string::npos);
    break;
  }
  EXPECT_EQ(Get("/PostanWs.aspx?inputWords=" + Encode("東京都どこにもない町")).body.find("ZipCode"),
            std::string::npos);
}

TEST_F(SimEndpoints, PostalSiteLeadsFromTheSearchToTheCityList) {
  // Keeps the lines that begin with <di and carry class="zip", which are the entries of a city
  // list page.
  auto zipLines = [](const std::string& page) {
    std::vector<std::string> zips;
    for (const std::string& line : Lines(page)) {
      if (line.rfind("<di", 0) == 0 && line.find("class=\"zip\"") != std::string::npos)
        zips.push_back(line);
    }
    return zips;
  };
  Fetched search = Get("/cgi-zip/zipcode.php?pref=&addr=" + Encode("東京都千代田区"));
  std::string query;
  for (const std::string& line : Lines(search.body)) {
    // The next-page link is on a line starting with <p that contains mkr-next. Its query string
    // runs from the ? to the closing quote.
    if (line.rfind("<p ", 0) == 0 && line.find("mkr-next") != std::string::npos) {
      query = line.substr(line.find('?') + 1);
      query = query.substr(0, query.find('"'));
      break;
    }
  }
  ASSERT_FALSE(query.empty());
  std::vector<std::string> zips = zipLines(Get("/cgi-zip/zipcode.php?" + query).body);
  ASSERT_EQ(zips.size(), 15u);
  EXPECT_EQ(zips[0], "<div class=\"zip\">〒100-0000</div>");

  EXPECT_EQ(
      zipLines(Get("/cgi-zip/zipcode.php?pref=5&city=1052010&cmp=1&mode=list&addr=秋田市").body)
          .size(),
      6u);
  // An unknown city gives a page with no next-page link.
  EXPECT_EQ(Get("/cgi-zip/zipcode.php?pref=&addr=" + Encode("東京都無い市")).body.find("mkr-next"),
            std::string::npos);
}

TEST_F(SimEndpoints, RequestLogKeepsHeaderOrderAndBody) {
  std::string body = "&zip=1000001";
  // The custom headers are sent out of alphabetical order, so the log is checked for keeping the
  // order in which they were sent.
  Fetch(sim_->root() + "/addr/search_zip_api", sim_->caFile().string(), &body,
        {"X-Second: b", "Accept-Language: ja-JP", "X-First: a"});
  std::vector<LoggedRequest> log = ReadRequestLog(sim_->logFile());
  ASSERT_FALSE(log.empty());
  const LoggedRequest& last = log.back();
  EXPECT_EQ(last.method, "POST");
  EXPECT_EQ(last.target, "/addr/search_zip_api");
  EXPECT_EQ(last.body, body);
  EXPECT_EQ(last.fault, "none");
  std::vector<std::string> ours;
  for (const std::string& h : last.headerLines) {
    if (h.rfind("X-", 0) == 0 || h.rfind("Accept-Language", 0) == 0) ours.push_back(h);
  }
  EXPECT_EQ(ours,
            (std::vector<std::string>{"X-Second: b", "Accept-Language: ja-JP", "X-First: a"}));
  // Host is the first logged header and carries the loopback address with a port.
  EXPECT_EQ(last.headerLines.front().rfind("Host: 127.0.0.1:", 0), 0u);
}

// A second process over the same folder finds the authority file written by the first and serves
// over it unchanged. Stop returns 0 when the process exits cleanly.
TEST(SimLifecycle, RestartReusesItsAuthorityAndExitsCleanly) {
  TempDir dir;
  WriteFixtureDb(dir / "ref.db");
  std::string ca;
  {
    SimProcess sim({dir / "sim", dir / "ref.db", "", ""});
    ca = ReadFile(sim.caFile());
    // Stop is called inside the scope so that its exit code can be checked before the object is
    // destroyed.
    EXPECT_EQ(sim.Stop(), 0);
  }
  SimProcess again({dir / "sim", dir / "ref.db", "", ""});
  EXPECT_EQ(ReadFile(again.caFile()), ca);
  EXPECT_EQ(Fetch(again.root() + "/", again.caFile().string()).status, 200);
  EXPECT_EQ(again.Stop(), 0);
}

}  // namespace
}  // namespace zlv::test
