// Fault switches: the rule grammar, and each fault as a client meets it over TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "common/ascii.h"
#include "fixture_db.h"
#include "https_fetch.h"
#include "page_fixture.h"
#include "portal/address_answer.h"
#include "portal/detail_page.h"
#include "portal/listing_page.h"
#include "sim/fault_plan.h"
#include "sim/pages.h"
#include "sim/world.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

using sim::FaultPlan;
using sim::kFormulaTexts;
using sim::Texts;

// Each string breaks the rule grammar in its own way and must make the constructor throw
// std::invalid_argument. Together with the accepted kinds below they mark the edges: huge takes 1
// to 4096 with no leading zero, a status code has three digits, ra and rd take digits with no
// leading zero (ra0 is fine, ra02 is not), offsite takes 307 but not 308, and names are
// case-sensitive and exact, so "formulas", "trailer" and "reshapenomenu" are refused.
TEST(FaultPlan, RejectsMalformedRules) {
  for (const char* rules : {"path=/a",
                            "path=/a:melt",
                            "rate=2",
                            "rate=x:drop",
                            "odd=1",
                            "path=/a:status5",
                            "path=/a:drop*x",
                            "path=/a:huge",
                            "path=/a:huge0",
                            "path=/a:huge99999",
                            "path=/a:huge4097",
                            "path=/a:huge01",
                            "path=/a:huge1x",
                            "path=/a:offsite308",
                            "rate=0.1:nul|formulas",
                            "path=/a:status503ra",
                            "path=/a:status503rd",
                            "path=/a:status503ra02",
                            "path=/a:status503rx2",
                            "path=/a:status503ra-1",
                            "path=/a:status503ra2x",
                            "path=/a:status503ra1000000000",
                            "path=/a:status50ra2",
                            "path=/a:trailer",
                            "path=/a:reshapenomenu",
                            "path=/a:reshapeMenu"}) {
    // Streaming the rule text names the offending string when a case fails to throw.
    EXPECT_THROW(FaultPlan(rules, 1), std::invalid_argument) << rules;
  }
  // One string that mixes a path rule, a bare rate rule, and a rate rule with an alternation
  // limited by @ to a path prefix must parse.
  EXPECT_NO_THROW(
      FaultPlan("path=/shopDetail/:status500;rate=0.05;rate=0.1:stall|slow@/search/", 1));
}

// The request log names a fault as its rule does.
TEST(FaultPlan, KindsKeepTheirNames) {
  // Each kind is tried under a path rule and under a rate rule. Name() must give back the exact
  // text of the rule, numeric suffix included.
  for (const char* kind :
       {"huge1", "huge256", "huge4096", "endless", "trailers", "drip", "offsite", "offsite307",
        "nul", "formula", "reshape", "reshapeNoMenu", "reshapeListing", "reshapeAddress",
        "status503", "status503ra2", "status429ra0", "status503rd2", "status500rd999999999"}) {
    // With rate=1 the rate rule fires on every request, so /y gets the kind even though no path
    // rule matches it.
    FaultPlan plan(std::string("path=/x:") + kind + ";rate=1:" + kind, 1);
    EXPECT_EQ(plan.Decide(1, "/x").Name(), kind);
    EXPECT_EQ(plan.Decide(2, "/y").Name(), kind);
  }
  // A kind such as status429rd30 splits into a status of 429, a Retry-After in date form, and a
  // count of 30 seconds.
  const sim::Fault dated = FaultPlan("path=/x:status429rd30", 1).Decide(1, "/x");
  EXPECT_EQ(dated.status, 429);
  EXPECT_EQ(dated.retryAfter, sim::RetryAfter::kDate);
  EXPECT_EQ(dated.retrySeconds, 30);
}

// The rule "*2" limits the path rule to two hits. Requests 1 and 3 drop, and request 4 finds the
// count used up. A path that no rule matches gets the empty name.
TEST(FaultPlan, PathRulesCountAndRatesAreSeeded) {
  FaultPlan plan("path=/shopDetail/:drop*2;path=/search/:status404|empty", 7);
  EXPECT_EQ(plan.Decide(1, "/shopDetail/1").Name(), "drop");
  // An alternation picks one of its kinds, so the test only checks that some kind was chosen.
  EXPECT_EQ(plan.Decide(2, "/search/delivery/1").kind.empty(), false);
  EXPECT_EQ(plan.Decide(3, "/shopDetail/1").Name(), "drop");
  EXPECT_EQ(plan.Decide(4, "/shopDetail/1").Name(), "");
  EXPECT_EQ(plan.Decide(5, "/addr/search_zip_api").Name(), "");

  // Builds a 1000-character pattern with 'F' wherever the rate rule fires. The same seed must
  // repeat the pattern exactly, and another seed must change it.
  auto count = [](std::uint64_t seed) {
    FaultPlan random("rate=0.3:empty@/search/", seed);
    std::string pattern;
    for (long seq = 1; seq <= 1000; ++seq)
      pattern += random.Decide(seq, "/search/x").kind.empty() ? '.' : 'F';
    // The @/search/ suffix keeps the rate rule off every other path.
    EXPECT_EQ(random.Decide(1001, "/shopDetail/1").Name(), "");
    return pattern;
  };
  std::string first = count(3);
  EXPECT_EQ(first, count(3));
  EXPECT_NE(first, count(4));
  // At rate 0.3 about 300 of 1000 requests should fault, with a standard deviation near 14.5. The
  // bounds of 220 and 380 allow about five deviations either way.
  long faults = std::count(first.begin(), first.end(), 'F');
  EXPECT_GT(faults, 220);
  EXPECT_LT(faults, 380);
}

// Runs the sim process with one fault per path prefix and fetches each target once over TLS,
// trusting the sim's CA file. The rule path=/ would match every target, yet each request is logged
// under its own fault, so the other rules win over it.
TEST(SimFaults, EachFaultReachesTheClient) {
  TempDir dir;
  WriteFixtureDb(dir / "ref.db");
  SimProcess sim({dir / "sim", dir / "ref.db", "",
                  "path=/shopDetail/:status503;path=/search/:empty;path=/PostanWs.aspx:drop;"
                  "path=/cgi-zip/:cut;path=/addr/:garbage;path=/stall:stall;path=/:slow"});
  const std::string ca = sim.caFile().string();
  auto get = [&](const std::string& target) { return Fetch(sim.root() + target, ca); };

  // status503 still sends an HTML error page with its status.
  Fetched error = get("/shopDetail/13001001");
  EXPECT_EQ(error.status, 503);
  EXPECT_NE(error.body.find("<html"), std::string::npos);

  // empty completes a normal 200 exchange with no body at all.
  Fetched empty = get("/search/delivery/100000101/?sortCol=recommend&orderTyp=1");
  EXPECT_EQ(empty.code, CURLE_OK);
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());

  // drop ends the connection without an answer, so curl itself reports an error.
  EXPECT_NE(get("/PostanWs.aspx?inputWords=x").code, CURLE_OK);

  // cut breaks the answer off partway, which curl also reports as an error.
  Fetched cut = get("/cgi-zip/zipcode.php?pref=5&city=1052010&cmp=1&mode=list&addr=秋田市");
  EXPECT_NE(cut.code, CURLE_OK);

  // The address API is POSTed this form body. Under garbage it answers 200 with a non-empty body
  // that lacks the regionName key.
  std::string body = "&zip=1000001";
  Fetched garbage = Fetch(sim.root() + "/addr/search_zip_api", ca, &body);
  EXPECT_EQ(garbage.status, 200);
  EXPECT_FALSE(garbage.body.empty());
  EXPECT_EQ(garbage.body.find("regionName"), std::string::npos);

  // Given a limit of 1, Fetch must end the stalled exchange with a timeout rather than with any
  // answer.
  EXPECT_EQ(Fetch(sim.root() + "/stall", ca, nullptr, {}, 1).code, CURLE_OPERATION_TIMEDOUT);

  // slow delays the answer but still delivers the whole home page.
  Fetched slow = get("/");
  EXPECT_EQ(slow.code, CURLE_OK);
  EXPECT_NE(slow.body.find("Zelvino"), std::string::npos);

  // The request log holds one entry per request in arrival order, so it must list the faults
  // exactly as they were fetched above.
  std::vector<std::string> faults;
  for (const LoggedRequest& r : ReadRequestLog(sim.logFile())) faults.push_back(r.fault);
  EXPECT_EQ(faults, (std::vector<std::string>{"status503", "empty", "drop", "cut", "garbage",
                                              "stall", "slow"}));
  // A zero exit shows the process survived every fault.
  EXPECT_EQ(sim.Stop(), 0);
}

// This is true when every byte is printable ASCII from 0x20 to 0x7E, and also true for an empty
// view. A byte of 0x80 or above fails whether char is signed (negative) or unsigned (not below
// 0x7F).
bool PrintableLine(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The header line must match exactly, name, colon, space and value included.
bool HasHeadLine(const Watched& w, const std::string& line) {
  return std::find(w.headLines.begin(), w.headLines.end(), line) != w.headLines.end();
}

// A listing of at least four shops (so that every formula shows), and detail pages of its city.
struct Targets {
  // This is the delivery area code that goes into the listing URL.
  std::string area;
  // These are the first eight shop ids of the area's city, addressed by index through Detail().
  std::vector<std::string> shopIds;
};

// Walks the postcodes in data order and skips any with no answer or a failure answer. It returns
// the first delivery area whose listing shows at least four shops and whose city pool holds at
// least eight. If none qualifies it throws, so every fixture test fails in SetUp.
Targets PickTargets(const sim::World& world) {
  for (const auto& row : world.data().posts()) {
    auto answer = world.Answer(row.postNum);
    if (!answer || answer->failure) continue;
    for (const sim::DeliveryArea& area : answer->areas) {
      // Dereferencing without a check assumes that every area code the world answers with also
      // parses.
      const sim::AreaRef ref = *world.ParseAreaCode(area.areaCode);
      const std::size_t city = world.data().posts()[ref.row].city;
      // The pool check guarantees that ShopId(city, k) exists for k from 0 to 7.
      if (world.Listing(ref, -1).shops.size() < 4 || world.PoolSize(city) < 8) continue;
      Targets t{area.areaCode, {}};
      for (int k = 0; k < 8; ++k) t.shopIds.push_back(world.ShopId(city, k));
      return t;
    }
  }
  throw std::runtime_error("the fixture has no listing of four shops");
}

// Each test gets a fresh temporary directory holding the fixture database, a World built over the
// loaded data, and targets picked from that World. Members are destroyed in reverse order, so
// world_ goes before the data_ it was built from, and the directory goes last.
class SimHostileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFixtureDb(dir_ / "ref.db");
    data_ = std::make_unique<sim::ReferenceData>(sim::ReferenceData::Load(dir_ / "ref.db"));
    world_ = std::make_unique<sim::World>(*data_, 1);
    targets_ = PickTargets(*world_);
  }
  // i must be below eight, the number of ids PickTargets collects.
  std::string Detail(std::size_t i) const { return "/shopDetail/" + targets_.shopIds[i]; }
  // The trailing slash keeps the listing path intact when a query string is appended.
  std::string Listing() const { return "/search/delivery/" + targets_.area + "/"; }

  TempDir dir_;
  std::unique_ptr<sim::ReferenceData> data_;
  std::unique_ptr<sim::World> world_;
  Targets targets_;
};

// Each kind on a target of its own, once (a second request of the target gets the plain page
// to compare with), watched by a client as it arrives.
TEST_F(SimHostileFaults, EachArrivesAsMeant) {
  struct Row {
    std::string kind;
    std::string target;
    WatchLimits limits;
    std::function<void(const Watched& got, const std::string& page)> check;
  };
  // kMiB is 1048576, so huge4 must send exactly 4194304 bytes.
  constexpr std::uint64_t kMiB = 1 << 20;
  // port is filled in only after the sim starts. The offsite checks capture it by reference, so
  // they read the value when they run.
  std::string port;
  const Row rows[] = {
      {"huge4",
       Detail(0),
       {},
       [](const Watched& got, const std::string& page) {
         // The body is the page itself, followed by printable padding up to exactly 4 MiB.
         EXPECT_EQ(got.code, CURLE_OK);
         EXPECT_EQ(got.status, 200);
         EXPECT_TRUE(HasHeadLine(got, "Content-Length: 4194304"));
         EXPECT_EQ(got.bodyBytes, 4 * kMiB);
         EXPECT_TRUE(got.body.starts_with(page));
         EXPECT_TRUE(PrintableLine(std::string_view(got.body).substr(page.size())));
       }},
      {"endless",
       Detail(1),
       {.keepBytes = kMiB, .stopAfter = 8 * kMiB},
       [](const Watched& got, const std::string& page) {
         EXPECT_EQ(got.code, CURLE_WRITE_ERROR);  // the client gave up, not the server
         EXPECT_EQ(got.status, 200);
         // bodyBytes counts every byte received, including those past keepBytes.
         EXPECT_GT(got.bodyBytes, 8 * kMiB);
         // An endless answer can declare no length.
         for (const std::string& line : got.headLines)
           EXPECT_FALSE(line.starts_with("Content-Length")) << line;
         EXPECT_TRUE(got.body.starts_with(page));
         EXPECT_TRUE(PrintableLine(std::string_view(got.body).substr(page.size())));
       }},
      // Only an upper bound: a loaded machine may deliver even less in a second.
      {"drip",
       Detail(2),
       {.timeoutMs = 1000},
       [](const Watched& got, const std::string& page) {
         // The one-second limit ends the drip. Whatever trickled in must be a prefix of the plain
         // page.
         EXPECT_EQ(got.code, CURLE_OPERATION_TIMEDOUT);
         EXPECT_LT(got.bodyBytes, 10u);
         EXPECT_TRUE(page.starts_with(got.body));
       }},
      {"offsite",
       Detail(3) + "?from=list",
       {},
       [&](const Watched& got, const std::string&) {
         // The redirect points at the same path and query under the name localhost on the sim's
         // port. The link in the body must name the same place.
         const std::string location = "https://localhost:" + port + Detail(3) + "?from=list";
         EXPECT_EQ(got.status, 302);
         EXPECT_TRUE(HasHeadLine(got, "Location: " + location));
         EXPECT_NE(got.body.find("<a href=\"" + location + "\">"), std::string::npos);
       }},
      {"offsite307",
       Detail(4),
       {},
       [&](const Watched& got, const std::string&) {
         // offsite307 is the same redirect, but with status 307.
         EXPECT_EQ(got.status, 307);
         EXPECT_TRUE(HasHeadLine(got, "Location: https://localhost:" + port + Detail(4)));
       }},
      {"nul",
       Detail(5),
       {},
       [](const Watched& got, const std::string& page) {
         // Builds the expected body with a NUL after every sixteenth byte. A 40-byte page gets
         // NULs after bytes 16 and 32, for 42 bytes in all, while a 32-byte page also ends in a
         // NUL.
         std::string expected;
         for (std::size_t i = 0; i < page.size(); ++i) {
           expected += page[i];
           if (i % 16 == 15) expected += '\0';
         }
         EXPECT_EQ(got.body, expected);
         // Removing the NULs must give back the plain page exactly.
         std::string dropped = got.body;
         std::erase(dropped, '\0');
         EXPECT_EQ(dropped, page);
       }},
      {"formula",
       Listing(),
       {},
       [](const Watched& got, const std::string& page) {
         // Every formula text must appear in the faulty body and none in the plain page, which
         // shows that the fault added them.
         for (std::string_view formula : kFormulaTexts) {
           EXPECT_NE(got.body.find(formula), std::string::npos) << formula;
           EXPECT_EQ(page.find(formula), std::string::npos) << formula;
         }
       }},
      {"formula",
       Detail(6),
       {},
       [](const Watched& got, const std::string& page) {
         // The same check as on the listing, this time on a detail page.
         for (std::string_view formula : kFormulaTexts) {
           EXPECT_NE(got.body.find(formula), std::string::npos) << formula;
           EXPECT_EQ(page.find(formula), std::string::npos) << formula;
         }
       }},
  };
  // formula is also applied once to the address API, to show below that it leaves that answer
  // alone.
  std::string rules = "path=/addr/:formula*1";
  for (const Row& row : rows) rules += ";path=" + row.target + ":" + row.kind + "*1";
  SimProcess sim({dir_ / "sim", dir_ / "ref.db", "", rules});
  const std::string ca = sim.caFile().string();
  // The port is whatever follows the last colon of the root URL.
  port = sim.root().substr(sim.root().rfind(':') + 1);

  std::vector<std::string> expectedLog;
  // The watched request comes first because it must be the one that uses up the "*1" fault.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind + " " + row.target);
    // A plain status of 200 confirms that the fault was used up after a single request.
    const Watched got = Watch(sim.root() + row.target, ca, row.limits);
    const Fetched plain = Fetch(sim.root() + row.target, ca);
    ASSERT_EQ(plain.status, 200);
    row.check(got, plain.body);
    // Each row adds two log entries: the fault, then "none".
    expectedLog.insert(expectedLog.end(), {row.kind, "none"});
  }

  // The address API keeps its answer under formula.
  const std::string zip = "&zip=1000001";
  // The first fetch is under the formula rule and the second is plain, so equal bodies show that
  // formula leaves the address answer unchanged.
  EXPECT_EQ(Fetch(sim.root() + "/addr/search_zip_api", ca, &zip).body,
            Fetch(sim.root() + "/addr/search_zip_api", ca, &zip).body);
  expectedLog.insert(expectedLog.end(), {"formula", "none"});

  // "Another host" is this server under the name localhost, which its certificate names too.
  const Fetched there = Fetch("https://localhost:" + port + Detail(3) + "?from=list", ca);
  EXPECT_EQ(there.code, CURLE_OK);
  // The page served under the other name must match what the in-process World renders for the same
  // shop.
  EXPECT_EQ(there.body, *sim::DetailPage(*world_, targets_.shopIds[3]));
  expectedLog.push_back("none");

  const std::vector<LoggedRequest> log = ReadRequestLog(sim.logFile());
  std::vector<std::string> faults;
  for (const LoggedRequest& r : log) faults.push_back(r.fault);
  EXPECT_EQ(faults, expectedLog);
  ASSERT_FALSE(log.empty());
  // The last logged request is this localhost fetch, and its first logged header records the Host
  // it was sent to.
  EXPECT_EQ(log.back().headerLines.front(), "Host: localhost:" + port);
  // Alive after the endless answer's client went away and with a drip still running.
  EXPECT_EQ(Fetch(sim.root() + "/", ca).status, 200);
  EXPECT_EQ(sim.Stop(), 0);
}

// What the system reads from a formula page: each formula at the very start of the value it
// stands in front of, in turn, and every other value (the address above all) as on the plain
// page.
TEST_F(SimHostileFaults, FormulasLeadTheValuesTheSystemReads) {
  // Collects one block of CSV fields for each article start that carries a shop id, in page order.
  auto shopBlocks = [](const std::string& page) {
    const PagePieces pieces(LinesOf(page));
    std::vector<CsvFields> blocks;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (IsArticleStart(pieces.Trimmed(k)) && !ShopIdOf(pieces.Trimmed(k)).empty())
        blocks.push_back(ReadShopBlock(pieces, k));
    }
    return blocks;
  };
  const std::vector<CsvFields> plain = shopBlocks(*sim::ListingPage(*world_, targets_.area));
  const std::vector<CsvFields> tampered =
      shopBlocks(*sim::ListingPage(*world_, targets_.area, Texts::kFormulas));
  ASSERT_GE(plain.size(), 4u);
  ASSERT_EQ(tampered.size(), plain.size());
  // On the listing only the shop name changes. Shop i gets formula i modulo the number of formula
  // texts in front of its name, so the formulas repeat once the last one is used.
  for (std::size_t i = 0; i < plain.size(); ++i) {
    CsvFields expected = plain[i];
    expected[CsvColumn::kShopName].insert(0, kFormulaTexts[i % kFormulaTexts.size()]);
    EXPECT_EQ(tampered[i], expected) << i;
  }

  // In page order, which for these is also the order of the columns.
  constexpr CsvColumn kTampered[] = {
      CsvColumn::kShopName, CsvColumn::kIntroduction, CsvColumn::kOrderHours,
      CsvColumn::kHolidays, CsvColumn::kMinimumOrder, CsvColumn::kDeliveryFee,
      CsvColumn::kPoints,   CsvColumn::kPerks,        CsvColumn::kPaymentMethods,
      CsvColumn::kCourier,  CsvColumn::kShopComment,  CsvColumn::kInformation};
  // This renders a detail page for the given text mode and parses it into CSV fields.
  auto detail = [&](const std::string& id, Texts texts) {
    CsvFields fields;
    ParseDetailPage(PagePieces(LinesOf(*sim::DetailPage(*world_, id, texts))), fields, {});
    return fields;
  };
  // For each shop, every non-empty plain value must start with the next formula in turn and end
  // with the plain text. Each value is then reset to the plain text, so the final whole-row
  // comparison catches a change anywhere else, the address included.
  for (const std::string& id : targets_.shopIds) {
    const CsvFields plainFields = detail(id, Texts::kPlain);
    CsvFields fields = detail(id, Texts::kFormulas);
    ASSERT_FALSE(plainFields[CsvColumn::kAddress].empty()) << id;
    std::size_t turn = 0;
    for (CsvColumn column : kTampered) {
      std::string& value = fields[column];
      const std::string& was = plainFields[column];
      if (was.empty()) continue;  // nothing shown, nothing put in front
      // The turn advances only on shown values. If the holidays are empty, the minimum order gets
      // the formula that the holidays would have had.
      const std::string_view formula = kFormulaTexts[turn++ % kFormulaTexts.size()];
      EXPECT_TRUE(value.starts_with(formula) && value.ends_with(was))
          << id << " column " << static_cast<int>(column) << ": " << value;
      value = was;
    }
    // Every formula text must land somewhere on each shop's page.
    EXPECT_GE(turn, kFormulaTexts.size()) << id;
    EXPECT_EQ(fields, plainFields) << id;
  }
}

// The Retry-After asked for, in seconds or as a date, and none when the kind asks for none.
TEST_F(SimHostileFaults, ErrorStatusesCarryTheRetryAfterAsked) {
  // Four detail targets cover the seconds form, a zero, the date form, and a status with no
  // Retry-After.
  const std::string rules = "path=" + Detail(0) + ":status503ra2;path=" + Detail(1) +
                            ":status429ra0;path=" + Detail(2) + ":status503rd2;path=" + Detail(3) +
                            ":status503";
  SimProcess sim({dir_ / "sim", dir_ / "ref.db", "", rules});
  const std::string ca = sim.caFile().string();
  // This collects every Retry-After value, after its 13-character prefix, so a repeated header
  // would show up as two values.
  auto retryAfter = [](const Watched& got) {
    std::vector<std::string> values;
    for (const std::string& line : got.headLines) {
      if (line.starts_with("Retry-After: ")) values.push_back(line.substr(13));
    }
    return values;
  };
  using Values = std::vector<std::string>;

  const Watched seconds = Watch(sim.root() + Detail(0), ca);
  EXPECT_EQ(seconds.status, 503);
  EXPECT_EQ(retryAfter(seconds), Values{"2"});
  EXPECT_NE(seconds.body.find("<html"), std::string::npos);

  const Watched zero = Watch(sim.root() + Detail(1), ca);
  EXPECT_EQ(zero.status, 429);
  EXPECT_EQ(retryAfter(zero), Values{"0"});

  // At least the two seconds from whenever within the exchange the server took its time, so
  // against the exchange's start to the fraction of a second.
  using Seconds = std::chrono::duration<double>;
  // Wall-clock seconds are taken as doubles so that the whole-second date can be compared with
  // fractional bounds.
  const double before = Seconds(std::chrono::system_clock::now().time_since_epoch()).count();
  const Watched dated = Watch(sim.root() + Detail(2), ca);
  const double after = Seconds(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(dated.status, 503);
  const Values date = retryAfter(dated);
  ASSERT_EQ(date.size(), 1u);
  // curl_getdate turns the HTTP date into epoch seconds. The upper bound allows one extra second
  // over the two asked for, for rounding to whole seconds.
  const std::time_t when = curl_getdate(date[0].c_str(), nullptr);
  EXPECT_GE(static_cast<double>(when), before + 2) << date[0];
  EXPECT_LE(static_cast<double>(when), after + 3) << date[0];
  // The weekday and the rest as an HTTP date spells them (strftime's C locale is English).
  std::tm tm{};
  gmtime_r(&when, &tm);
  char spelled[40];
  std::strftime(spelled, sizeof spelled, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  EXPECT_EQ(date[0], spelled);

  // A bare status kind sends no Retry-After.
  const Watched plain = Watch(sim.root() + Detail(3), ca);
  EXPECT_EQ(plain.status, 503);
  EXPECT_EQ(retryAfter(plain), Values{});

  std::vector<std::string> faults;
  for (const LoggedRequest& r : ReadRequestLog(sim.logFile())) faults.push_back(r.fault);
  EXPECT_EQ(faults, (Values{"status503ra2", "status429ra0", "status503rd2", "status503"}));
  EXPECT_EQ(sim.Stop(), 0);
}

// Counts the entries of /proc/<pid>/task, one per thread of the process on Linux. The directory
// iterator throws if the process is gone.
std::size_t ThreadsOf(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks),
                                                std::filesystem::directory_iterator()));
}

// The page in chunks, then a trailer section that only ends when the client goes: a megabyte of
// well-formed, numbered trailer lines and no end in sight. Once the client has gone the server
// stops writing and serves on.
TEST_F(SimHostileFaults, TrailersComeUntilTheClientCloses) {
  // "*1" makes only the first request get the trailer fault. The fetch at the end then expects the
  // plain page.
  SimProcess sim({dir_ / "sim", dir_ / "ref.db", "", "path=" + Detail(0) + ":trailers*1"});
  const std::string ca = sim.caFile().string();
  // This thread count is taken before any request, as the baseline that the test later waits to
  // return to.
  const std::size_t idleThreads = ThreadsOf(sim.pid());
  const std::string page = *sim::DetailPage(*world_, targets_.shopIds[0]);
  constexpr std::size_t kMiB = 1 << 20;
  // RawGet reads only a bounded amount, the page plus 2 MiB, and then leaves. That departure is
  // what must end the trailer section.
  const std::string raw = RawGet(sim.root(), ca, Detail(0), page.size() + 2 * kMiB);

  const std::size_t headEnd = raw.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  std::vector<std::string> head;
  // Each header line runs up to the next CRLF. The cap at headEnd stops the last line where the
  // head ends.
  for (std::size_t start = 0, end = 0; end < headEnd; start = end + 2) {
    end = std::min(raw.find("\r\n", start), headEnd);
    head.push_back(raw.substr(start, end - start));
  }
  EXPECT_EQ(head[0], "HTTP/1.1 200 OK");
  EXPECT_NE(std::find(head.begin(), head.end(), "Transfer-Encoding: chunked"), head.end());
  for (const std::string& line : head) EXPECT_FALSE(line.starts_with("Content-Length")) << line;

  // Decodes the chunked body. Each chunk is a hex size line, the data and a CRLF, and a zero size
  // ends the body, leaving pos at the first trailer line.
  std::string body;
  std::size_t pos = headEnd + 4;
  while (true) {
    const std::size_t eol = raw.find("\r\n", pos);
    ASSERT_NE(eol, std::string::npos);
    // Sizes are read in hex, so a size line of "1a" means 26 bytes.
    const std::size_t size = std::stoul(raw.substr(pos, eol - pos), nullptr, 16);
    pos = eol + 2;
    if (size == 0) break;
    body += raw.substr(pos, size);
    ASSERT_EQ(raw.substr(pos + size, 2), "\r\n");
    pos += size + 2;
  }
  EXPECT_EQ(body, page);

  const std::string_view trailers = std::string_view(raw).substr(pos);
  EXPECT_GE(trailers.size(), kMiB);
  // Lines must be numbered from 1 in order, each with a 100-character printable value. firstBad
  // keeps the first bad line number, or 0 if none. A last line cut off without its CRLF is not
  // counted.
  std::size_t lines = 0, firstBad = 0;
  for (std::size_t start = 0, end; (end = trailers.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string_view line = trailers.substr(start, end - start);
    const std::string name = "X-Filler-" + std::to_string(++lines) + ": ";
    const bool good = line.starts_with(name) && line.size() == name.size() + 100 &&
                      PrintableLine(line.substr(name.size()));
    if (!good && firstBad == 0) firstBad = lines;
  }
  EXPECT_EQ(firstBad, 0u) << "line " << firstBad;
  // A line takes 9 + digits + 2 + 100 + 2 bytes, at most 117 while the numbers stay under five
  // digits. A MiB must therefore hold more than 1048576 / 120 = 8738 lines.
  EXPECT_GT(lines, kMiB / 120);

  // The writer's thread ends once its client has gone, instead of writing on.
  for (int i = 0; i < 100 && ThreadsOf(sim.pid()) > idleThreads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ThreadsOf(sim.pid()), idleThreads);
  EXPECT_EQ(Fetch(sim.root() + Detail(0), ca).body, page);
  EXPECT_EQ(sim.Stop(), 0);
}

// Each reshape kind on the answer it is for, read the system's way: the old layout gives no
// more than it should, the legitimate page without a menu all but the name, and every answer a
// kind is not for stays byte for byte.
TEST_F(SimHostileFaults, EachReshapeLacksWhatItShould) {
  // Picks the first shop whose plain detail page yields a name, which the assertion message ties
  // to a menu link. reshapeNoMenu is then judged on that shop.
  std::string shop;
  for (const std::string& id : targets_.shopIds) {
    CsvFields fields;
    ParseDetailPage(PagePieces(LinesOf(*sim::DetailPage(*world_, id))), fields, {});
    if (!fields[CsvColumn::kShopName].empty()) {
      shop = id;
      break;
    }
  }
  ASSERT_FALSE(shop.empty()) << "no shop of the fixture has a menu link";
  // This is the first postcode with a non-failure answer, for the address API to answer with
  // addresses.
  std::string servedZip;
  for (const auto& row : data_->posts()) {
    auto answer = world_->Answer(row.postNum);
    if (answer && !answer->failure) {
      servedZip = row.postNum;
      break;
    }
  }
  ASSERT_FALSE(servedZip.empty());

  const std::string listing = Listing(), detail = "/shopDetail/" + shop,
                    address = "/addr/search_zip_api";
  const char* const kinds[] = {"reshape", "reshapeNoMenu", "reshapeListing", "reshapeAddress"};
  std::string rules;
  // For each kind and each of the three targets, a rule matches the target with "?as=<kind>&"
  // appended. The query alone thus selects the kind, and the bare target stays plain. No count is
  // given, so each rule fires every time.
  for (const char* kind : kinds) {
    for (const std::string& target : {listing, detail, address})
      rules += "path=" + target + "?as=" + kind + "&:" + kind + ";";
  }
  SimProcess sim({dir_ / "sim", dir_ / "ref.db", "", rules});
  const std::string ca = sim.caFile().string();
  const std::string served = "&zip=" + servedZip, unknown = "&zip=0000000";
  // The answer under a kind ("" for none), which the query only serves to pick.
  auto get = [&](const std::string& target, const std::string& kind, const std::string& zip = "") {
    const std::string url = sim.root() + target + (kind.empty() ? "" : "?as=" + kind + "&");
    // The address target is POSTed with the zip as its body, and the other targets are plain GETs.
    const Fetched got = target == address ? Fetch(url, ca, &zip) : Fetch(url, ca);
    EXPECT_EQ(got.status, 200) << target << " " << kind;
    return got.body;
  };

  // A kind leaves alone every answer it is not for. reshape covers the listing and the detail
  // page, reshapeListing the listing, reshapeNoMenu the detail page, and reshapeAddress the
  // address answer.
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string_view k = kind;
    if (k != "reshape" && k != "reshapeListing") {
      EXPECT_EQ(get(listing, kind), get(listing, ""));
    }
    if (k != "reshape" && k != "reshapeNoMenu") {
      EXPECT_EQ(get(detail, kind), get(detail, ""));
    }
    if (k != "reshapeAddress") {
      EXPECT_EQ(get(address, kind, served), get(address, "", served));
    }
  }

  // count reads the shop count the page states. shops counts the shops the walker visits, up to
  // 1000.
  auto count = [](const std::string& page) { return ParseShopCount(PagePieces(LinesOf(page))); };
  auto shops = [](const std::string& page) {
    int index = 0, found = 0;
    WalkListingShops(PagePieces(LinesOf(page)), 1000, index, nullptr,
                     [&](const std::string&, std::size_t) { ++found; });
    return found;
  };
  const std::string plainListing = get(listing, "");
  ASSERT_GE(count(plainListing), 4);
  ASSERT_GE(shops(plainListing), 4);
  // reshape: the count stays, so the page states shops it does not show.
  EXPECT_EQ(count(get(listing, "reshape")), count(plainListing));
  EXPECT_EQ(shops(get(listing, "reshape")), 0);
  // reshapeListing: neither a count nor a shop.
  EXPECT_EQ(count(get(listing, "reshapeListing")), 0);
  EXPECT_EQ(shops(get(listing, "reshapeListing")), 0);

  // These are the labelled items, that is, every field read here except the shop name and the
  // introduction.
  constexpr CsvColumn kItems[] = {
      CsvColumn::kOrderHours,  CsvColumn::kHolidays,       CsvColumn::kMinimumOrder,
      CsvColumn::kAddress,     CsvColumn::kDeliveryFee,    CsvColumn::kPoints,
      CsvColumn::kPerks,       CsvColumn::kPaymentMethods, CsvColumn::kCourier,
      CsvColumn::kShopComment, CsvColumn::kInformation};
  int labelledItems = 0;
  // labelledItems takes ParseDetailPage's return value, and named records whether a shop name was
  // found.
  auto read = [&](const std::string& page, bool& named) {
    CsvFields fields;
    labelledItems = ParseDetailPage(PagePieces(LinesOf(page)), fields, {});
    named = !fields[CsvColumn::kShopName].empty();
    return fields;
  };
  bool named = false;
  const CsvFields plain = read(get(detail, ""), named);
  ASSERT_TRUE(named);
  ASSERT_FALSE(plain[CsvColumn::kAddress].empty());
  // reshape: no name and no item.
  const CsvFields reshaped = read(get(detail, "reshape"), named);
  EXPECT_FALSE(named);
  EXPECT_EQ(labelledItems, 0);
  for (CsvColumn column : kItems)
    EXPECT_EQ(reshaped[column], "") << "column " << static_cast<int>(column);
  // reshapeNoMenu: everything but the name, its items under their <h2> headings.
  const std::string noMenuPage = get(detail, "reshapeNoMenu");
  // Only the name is lost. Putting the plain name back must give the plain fields exactly.
  CsvFields noMenu = read(noMenuPage, named);
  EXPECT_FALSE(named);
  EXPECT_GT(labelledItems, 0);
  EXPECT_NE(noMenuPage.find("<h2 class=\"p-shop-info__ttl\">"), std::string::npos);
  EXPECT_EQ(noMenu[CsvColumn::kShopName], "");
  noMenu[CsvColumn::kShopName] = plain[CsvColumn::kShopName];
  EXPECT_EQ(noMenu, plain);

  // Only the trimmed first line of the answer is parsed.
  auto parse = [](const std::string& json) {
    const std::string first = LinesOf(json).at(0);
    return ParseAddressAnswer(ascii::Trim(first));
  };
  // The plain answer must carry addresses, so the empty result under reshapeAddress comes from the
  // reshape.
  ASSERT_FALSE(parse(get(address, "", served)).addresses.empty());
  const std::string reshapedJson = get(address, "reshapeAddress", served);
  const zlv::AddressAnswer reshapedAnswer = parse(reshapedJson);
  EXPECT_TRUE(reshapedAnswer.addresses.empty());
  EXPECT_FALSE(reshapedAnswer.failed);
  // Every key: a run of letters between quotes, followed by a colon.
  int keys = 0;
  for (std::size_t open = reshapedJson.find('"'); open != std::string::npos;
       open = reshapedJson.find('"', open + 1)) {
    // Scans letters after a quote. A run with no letters, or one not closed by `":`, is not a key
    // and is skipped.
    std::size_t end = open + 1;
    while (end < reshapedJson.size() && std::isalpha(static_cast<unsigned char>(reshapedJson[end])))
      ++end;
    if (end == open + 1 || reshapedJson.compare(end, 2, "\":") != 0) continue;
    const std::string name = reshapedJson.substr(open + 1, end - open - 1);
    ++keys;
    for (const char* prefix : {"dat", "add", "pos"}) EXPECT_FALSE(name.starts_with(prefix)) << name;
    // Moving open onto the closing quote keeps the next search from taking that quote as an
    // opening one.
    open = end;
  }
  // More than five keys, none under the dat, add or pos prefixes, make a non-empty answer in which
  // the parser finds no address yet does not report failure.
  EXPECT_GT(keys, 5);
  // The failure answer is a legitimate answer in the old form, reshapeAddress or not.
  const std::string failure = get(address, "reshapeAddress", unknown);
  EXPECT_EQ(failure, get(address, "", unknown));
  EXPECT_TRUE(parse(failure).failed);
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace zlv::test
