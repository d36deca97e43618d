// Whole walks of the worker on canned answers: which requests it makes and in what order, what
// it writes, what each failing request costs, and where a cancel stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "common/endpoints.h"
#include "common/net/fetch.h"
#include "common/reference_lists.h"
#include "file_size_limit.h"
#include "page_fixture.h"
#include "portal/genre_codes.h"
#include "run/my_thread.h"
#include "run/request_tally.h"
#include "run/run_record.h"
#include "run/run_session.h"
#include "run/store_run_host.h"
#include "run_db_fixture.h"
#include "temp_dir.h"

namespace zlv {
namespace {

using test::Place;
using test::Region;
using test::Utf8;

constexpr const char* kRoot = "https://portal.test";

// Answers each request through a function of its text ("POST <body>" or the URL); no answer
// means the request failed, with "refused <request>" as its cause. Every request is recorded.
class CannedFetcher : public Fetcher {
 public:
  std::function<std::optional<std::string>(const std::string&)> respond;
  // Outcomes a request gets before respond is asked, one per try: an answer's status (its body
  // from respond), or a failure.
  std::map<std::string, std::deque<RequestOutcome>> scripted;
  std::vector<std::string> requests;

  RequestOutcome GetHtml(const std::string& url, const std::filesystem::path& file) override {
    return Answer(url, file);
  }
  RequestOutcome PostForm(const std::string& body, const std::filesystem::path& file,
                          const std::string&, const std::string&) override {
    return Answer("POST " + body, file);
  }

 private:
  RequestOutcome Answer(const std::string& request, const std::filesystem::path& file) {
    requests.push_back(request);
    RequestOutcome outcome = Answered();
    if (auto queued = scripted.find(request); queued != scripted.end() && !queued->second.empty()) {
      outcome = queued->second.front();
      queued->second.pop_front();
      if (!outcome.Ok()) return outcome;
    }
    const std::optional<std::string> body = respond(request);
    if (!body) return FailedAs(Outcome::kOther, "refused " + request);
    test::WriteFile(file, *body);
    return outcome;
  }
};

class QuietHost : public StoreRunHost {
 public:
  using StoreRunHost::StoreRunHost;
  void InitProgress(int) override {}
  void StepProgress() override {}
  void ShowShopProgress(const std::string& line) override { statusLines.push_back(Utf8(line)); }
  void NotifyEnd(const RunOutcome& outcome) override { end = outcome; }
  // Dies (throws) once, right after this shop's record was written and before its history entry.
  void RecordShopWritten(const std::string& shopId, const RunCounts& counts) override {
    if (shopId == dieAfterWriting) {
      dieAfterWriting.clear();
      throw std::runtime_error("killed");
    }
    StoreRunHost::RecordShopWritten(shopId, counts);
  }
  // Dies once as this shop, written without details, is kept in the run's record: before its
  // row, or after it (before its record).
  void RecordShopWithoutDetails(const std::string& shopId, const RunCounts& counts) override {
    if (shopId == dieWithoutDetails && !rowBeforeDeath) {
      dieWithoutDetails.clear();
      throw std::runtime_error("killed");
    }
    StoreRunHost::RecordShopWithoutDetails(shopId, counts);
    if (shopId == dieWithoutDetails) {
      dieWithoutDetails.clear();
      throw std::runtime_error("killed");
    }
  }
  std::string LookupAreaName(const std::string& address, const std::string& walked) override {
    if (onAreaLookup) onAreaLookup();
    return StoreRunHost::LookupAreaName(address, walked);
  }
  void ShowWait(const std::string& line) override { waitLines.push_back(Utf8(line)); }
  std::vector<std::string> statusLines;
  std::vector<std::string> waitLines;
  std::function<void()> onAreaLookup;
  RunOutcome end;
  std::string dieAfterWriting;
  std::string dieWithoutDetails;
  bool rowBeforeDeath = false;
};

// The address API's answer: the region and its delivery addresses (area code, sub-area).
std::string AddressAnswer(std::string_view region,
                          const std::vector<std::pair<std::string, std::string>>& places) {
  std::string list;
  for (const auto& [code, name] : places) list += (list.empty() ? "" : ",") + Place(code, name);
  return "{\"status\":1," + Region(region) + ",\"list\":[" + list + "]}}\n";
}

std::string Listing(const std::vector<std::pair<std::string, std::string>>& shops) {
  std::string page = "<html>\n<p class=\"flex justify-end\">" + std::to_string(shops.size()) +
                     "<span>件</span></p>\n";
  for (const auto& [id, name] : shops) {
    page += "<article class=\"c-shoplist shoplist-" + id +
            "-1\">\n<p class=\"c-shoplist_shopname_\">" + name +
            "</p>\n<span>受付中</span>\n</article>\n";
  }
  return page + "</html>\n";
}

std::string Detail(const std::string& id, const std::string& address) {
  return "<html>\n<a href=\"/shop/menu/" + id + "\">詳細の店名" + id +
         "</a>\n<section>\n<h2>住所</h2>\n<div>\n<p>" + address +
         "</p>\n</div>\n</section>\n<footer>end</footer>\n</html>\n";
}

std::string ListingUrl(const std::string& area) { return endpoints::ListingUrl(kRoot, area); }
std::string DetailUrl(const std::string& id) { return endpoints::DetailUrl(kRoot, id); }

// The shop ID, name, genre, postal code and address of each record written.
std::vector<std::string> Written(const std::filesystem::path& file) {
  std::vector<std::string> lines = test::LinesOf(Utf8(test::ReadFile(file)));
  std::vector<std::string> records;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> values;
    std::size_t at = 1;
    while (at < lines[i].size()) {
      const std::size_t end = lines[i].find('"', at);
      values.push_back(lines[i].substr(at, end - at));
      at = end + 3;
    }
    records.push_back(values[0] + "|" + values[1] + "|" + values[4] + "|" + values[8] + "|" +
                      values[9]);
  }
  return records;
}

class WorkerWalkTest : public test::RunDbFixture {
 protected:
  WorkerWalkTest() {
    config_.programFolder = ProgramFolder();
    config_.network.portalRoot = kRoot;
    config_.network.postalLookupRoot = "https://lookup.test";
    config_.network.pauseScale = 0;
    config_.selection.areas = CitySelection{13, {Sjis("千代田区")}};  // 1000001, 1000003
    // The all-genres box ticks every genre, as the front ends do.
    config_.selection.allGenres = true;
    for (int genre = 0; genre < kGenreCount; ++genre) config_.selection.genres.push_back(genre);
  }

  std::filesystem::path OutPath() { return ProgramFolder() / "out.csv"; }

  // A new run as the product starts it: through the session, which makes its output. The
  // history is kept, so that what a test puts there counts.
  SessionResult Start(RunConfig& started) {
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store_);
    NewRun run;
    run.selection = config_.selection;
    run.outFile = OutPath();
    run.keepHistory = true;
    const SessionResult result = session.Start(run, config_.network);
    if (result.Ok()) started = session.Config();
    return result;
  }

  RunConfig Started() {
    RunConfig started;
    const SessionResult result = Start(started);
    EXPECT_TRUE(result.Ok()) << result.message;
    return started;
  }

  // The interrupted run continued as the product continues it.
  RunConfig Resumed() {
    RunSession session(zlv::ProgramFolder(ProgramFolder()), store_);
    const SessionResult result = session.Resume(config_.network);
    EXPECT_TRUE(result.Ok()) << result.message;
    return session.Config();
  }

  void Run() {
    TMyThread worker(Started(), host_, fetcher_);
    onWorker_ = &worker;
    worker.Start();
    worker.WaitFor();
    onWorker_ = nullptr;
  }

  // Two postal codes; the second repeats an address of the first and adds one whose listing
  // fails. The listings share shop 12; shop 14 is in the history from an earlier run.
  std::optional<std::string> Portal(const std::string& request) {
    if (request == "POST &zip=1000001") {
      return AddressAnswer("東京都千代田区丸の内", {{"A1", "一丁目"}, {"A2", "２丁目"}});
    }
    if (request == "POST &zip=1000003") {
      return AddressAnswer("東京都千代田区丸の内", {{"A1", "一丁目"}, {"A3", "三丁目"}});
    }
    if (request == ListingUrl("A1")) return Listing({{"11", "一覧11"}, {"12", "一覧12"}});
    if (request == ListingUrl("A2"))
      return Listing({{"12", "一覧12"}, {"14", "一覧14"}, {"13", "一覧13"}});
    if (request == DetailUrl("11")) return Detail("11", "東京都千代田区丸の内1-1");
    if (request == DetailUrl("13")) return Detail("13", "千代田区大手町2-2");
    if (request.rfind("https://lookup.test/", 0) == 0 && ++lookups_ == 1)
      return "<ZipCode>100-0005</ZipCode>\n";
    return std::nullopt;  // detail 12, listing A3 and the second postal look-up fail
  }

  RunConfig config_;
  Store store_{DatabaseFile()};
  QuietHost host_{store_};
  CannedFetcher fetcher_;
  TMyThread* onWorker_ = nullptr;
  int lookups_ = 0;
};

TEST_F(WorkerWalkTest, EachListingIsReadOnceAndEachShopWrittenOnceWhateverFails) {
  store_.InsertShop("14");
  fetcher_.respond = [&](const std::string& r) { return Portal(r); };
  Run();
  const std::string lookup = "https://lookup.test/";
  std::vector<std::string> requests;
  for (const std::string& r : fetcher_.requests)
    requests.push_back(r.rfind(lookup, 0) == 0 ? lookup : r);
  EXPECT_EQ(requests,
            (std::vector<std::string>{"POST &zip=1000001", ListingUrl("A1"), DetailUrl("11"),
                                      lookup, DetailUrl("12"), ListingUrl("A2"), DetailUrl("13"),
                                      lookup, "POST &zip=1000003", ListingUrl("A3")}));
  // A failed detail page leaves the listing's columns; a failed look-up an empty postal code.
  // The prefecture comes in front of an address that starts with a city.
  EXPECT_EQ(Written(OutPath()),
            (std::vector<std::string>{
                "11|詳細の店名11|全ジャンル|〒100-0005|東京都千代田区丸の内1-1",
                "12|一覧12|全ジャンル||", "13|詳細の店名13|全ジャンル||東京都千代田区大手町2-2"}));
  EXPECT_EQ(host_.end.rowsWritten, 3);
  EXPECT_EQ(host_.end.error, "");
  EXPECT_FALSE(host_.end.cancelled);
  EXPECT_EQ(host_.statusLines.back(), "東京都千代田区丸の内三丁目 - 全ジャンル 取得中 (0/0)");
}

// Failed requests are counted by kind and told after a normal end; the last cause is named.
TEST_F(WorkerWalkTest, FailedRequestsAreCountedByKind) {
  fetcher_.respond = [&](const std::string& r) { return Portal(r); };
  Run();
  EXPECT_EQ(host_.end.error, "");
  EXPECT_EQ(host_.end.counts.requests.Made(), 11);
  EXPECT_EQ(host_.end.counts.requests.failed,
            (std::array<int, 4>{0, 1, 2, 1}));  // detail 12 and 14
  EXPECT_EQ(
      UnreadPagesText(host_.end.counts.requests),
      "読み込めなかったページが 4 件ありました（店舗一覧 1 件、店舗詳細 2 件、郵便番号 1 件）。"
      "最後の原因: 通信に失敗しました（refused " +
          ListingUrl("A3") + "）");
}

// A run in which every request failed could not look, so it did not find "nothing": it ends as
// an error naming the last cause. A cancelled one still ends as a cancel.
TEST_F(WorkerWalkTest, ARunInWhichEveryRequestFailedEndsAsAnError) {
  fetcher_.respond = [](const std::string&) { return std::nullopt; };
  Run();
  EXPECT_EQ(host_.end.error,
            "サーバーからページを 1 件も読み込めませんでした（要求 2 件がすべて失敗）。"
            "最後の原因: 通信に失敗しました（refused POST &zip=1000003）");
  EXPECT_EQ(host_.end.rowsWritten, 0);

  fetcher_.respond = [&](const std::string&) -> std::optional<std::string> {
    onWorker_->Terminate();
    return std::nullopt;
  };
  Run();
  EXPECT_TRUE(host_.end.cancelled);
  EXPECT_EQ(host_.end.error, "");
}

// A certificate file that holds no certificate, and a db/ folder that takes no byte, refuse the
// run's start with a message naming them.
TEST_F(WorkerWalkTest, AnUnusableCertificateFileOrDbFolderRefusesTheStart) {
  fetcher_.respond = [&](const std::string& r) { return Portal(r); };
  const std::filesystem::path text = ProgramFolder() / "notes.txt";
  const std::filesystem::path broken = ProgramFolder() / "broken.pem";
  test::WriteFile(text, "no certificate here\n");
  test::WriteFile(broken, "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  const struct {
    std::filesystem::path caFile;
    bool diskFull;
    std::string named;
  } cases[] = {
      {ProgramFolder() / "none.pem", false, "none.pem が見つかりません。"},
      {text, false, "notes.txt を使えません: 証明書が含まれていません"},
      {broken, false, "broken.pem を使えません: PEM 形式の証明書として読めません"},
      {{}, true, "フォルダー " + (ProgramFolder() / "db").string() + " に書き込めません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    config_.network.caFile = c.caFile.string();
    std::optional<test::FileSizeLimit> full;
    if (c.diskFull) full.emplace(0);
    RunConfig started;
    const SessionResult result = Start(started);
    full.reset();
    EXPECT_EQ(result.refusal, SessionRefusal::kSettings);
    EXPECT_NE(result.message.find(c.named), std::string::npos) << result.message;
    if (!c.diskFull) {
      // The setting it came from, in its file.
      EXPECT_NE(result.message.find((ProgramFolder() / "db" / "zlv.ini").string() +
                                    " の [Network] CaFile: "),
                std::string::npos)
          << result.message;
    }
    EXPECT_TRUE(fetcher_.requests.empty());
    EXPECT_FALSE(std::filesystem::exists(OutPath()));
  }
}

TEST_F(WorkerWalkTest, AFailedAddressAnswerCostsOnlyItsPostalCode) {
  fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
    if (r == "POST &zip=1000001") return std::nullopt;
    return Portal(r);
  };
  Run();
  EXPECT_EQ(fetcher_.requests.front(), "POST &zip=1000001");
  EXPECT_EQ(fetcher_.requests[1], "POST &zip=1000003");
  EXPECT_EQ(Written(OutPath()), (std::vector<std::string>{
                                    "11|詳細の店名11|全ジャンル|〒100-0005|東京都千代田区丸の内1-1",
                                    "12|一覧12|全ジャンル||"}));
}

// A postal code's address answer does not depend on the genre: it is asked for once per postal
// code and used for each genre; a request that failed is asked again for the next genre, and an
// answer the walk cannot read is not kept either.
TEST_F(WorkerWalkTest, EachPostalCodesAddressesAreAskedForOnce) {
  config_.selection.allGenres = false;
  config_.selection.genres = {0, 1, 2};
  config_.network.postalLookupRoot.clear();
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "answer failed once" : "answer unreadable once");
    store_.ClearOutputHistory();
    fetcher_.requests.clear();
    int asked3 = 0;
    fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
      if (r == "POST &zip=1000003" && ++asked3 == 1) {
        if (readable) return std::nullopt;
        return "{\"state\":1,\"region\":\"x\"}\n";
      }
      if (r.find("/search/delivery/") != std::string::npos) return Listing({});
      return Portal(r);
    };
    Run();
    std::vector<std::string> posts;
    int listings = 0;
    for (const std::string& r : fetcher_.requests) {
      if (r.rfind("POST ", 0) == 0) posts.push_back(r);
      listings += r.find("/search/delivery/") != std::string::npos;
    }
    EXPECT_EQ(posts, (std::vector<std::string>{"POST &zip=1000001", "POST &zip=1000003",
                                               "POST &zip=1000003"}));
    // A1 and A2 in each genre, then A3 in the two genres that had the second answer.
    EXPECT_EQ(listings, 3 * 2 + 2);
    EXPECT_EQ(host_.end.error, "");
  }
}

// The listing memory is the listing's own: one address text under two area codes reads both,
// another text under an area code already read reads nothing, and a listing whose request
// failed is asked for again when the walk meets it again.
TEST_F(WorkerWalkTest, ListingsAreRememberedByAreaCodeOnceRead) {
  config_.network.postalLookupRoot.clear();
  int askedA5 = 0;
  fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
    if (r == "POST &zip=1000001") {
      return AddressAnswer("東京都千代田区丸の内", {{"A1", "一丁目"}, {"A5", "一丁目"}});
    }
    if (r == "POST &zip=1000003") {
      return AddressAnswer("東京都千代田区大手町", {{"A1", "一丁目"}, {"A5", "二丁目"}});
    }
    if (r == ListingUrl("A1")) return Listing({{"11", "一覧11"}});
    if (r == ListingUrl("A5") && ++askedA5 > 1) return Listing({{"15", "一覧15"}});
    if (r == DetailUrl("11")) return Detail("11", "東京都千代田区丸の内1-1");
    if (r == DetailUrl("15")) return Detail("15", "東京都千代田区大手町2-2");
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(fetcher_.requests,
            (std::vector<std::string>{"POST &zip=1000001", ListingUrl("A1"), DetailUrl("11"),
                                      ListingUrl("A5"), "POST &zip=1000003", ListingUrl("A5"),
                                      DetailUrl("15")}));
  EXPECT_EQ(Written(OutPath()).size(), 2u);
}

// The history holds a shop only once its record is in the file: a run whose file fills up at
// shop 13's record (a file size limit, set as its detail page is asked for, after shop 11 and
// the shops 12 and 14 whose detail pages failed) leaves shop 11 in the history and not 13, so
// the next run collects it.
TEST_F(WorkerWalkTest, TheHistoryClaimsOnlyWrittenShops) {
  config_.network.postalLookupRoot.clear();
  std::optional<test::FileSizeLimit> full;
  fetcher_.respond = [&](const std::string& r) {
    if (r == DetailUrl("13")) full.emplace(std::filesystem::file_size(OutPath()) + 10);
    return Portal(r);
  };
  Run();
  full.reset();
  EXPECT_NE(host_.end.error.find("に書き込めませんでした"), std::string::npos) << host_.end.error;
  EXPECT_EQ(host_.end.rowsWritten, 3);
  EXPECT_EQ(Written(OutPath()),
            (std::vector<std::string>{"11|詳細の店名11|全ジャンル||東京都千代田区丸の内1-1",
                                      "12|一覧12|全ジャンル||", "14|一覧14|全ジャンル||"}));
  EXPECT_TRUE(store_.ShopKnown("11"));
  EXPECT_FALSE(store_.ShopKnown("13"));
}

// Wherever the user's cancel lands in a shop's work, the shop ends up whole in the file and the
// history, or in neither, and the resume then collects it whole: the two runs together write
// what an uncancelled run writes, each shop once.
TEST_F(WorkerWalkTest, ACancelLeavesAShopWholeOrUnwrittenAndTheResumeCollectsIt) {
  const auto portal = [&](const std::string& r) -> std::optional<std::string> {
    if (r.rfind("https://lookup.test/", 0) == 0) return "<ZipCode>100-0005</ZipCode>\n";
    return Portal(r);
  };
  const auto isLookup = [](const std::string& r) {
    return r.rfind("https://lookup.test/", 0) == 0;
  };
  store_.ClearOutputHistory();
  fetcher_.respond = portal;
  Run();
  const std::vector<std::string> whole = Written(OutPath());
  ASSERT_EQ(whole.front(), "11|詳細の店名11|全ジャンル|〒100-0005|東京都千代田区丸の内1-1");

  enum class Shop11 { kWhole, kUnwritten };
  const struct {
    const char* moment;
    std::function<bool(const std::string&)> cancelAt;  // the request the cancel lands in
    bool answerComes;                                  // that request is answered all the same
    bool inParse;                                      // or: in the page's area look-up
    bool withPostalService;
    Shop11 expected;
  } moments[] = {
      {"detail request, cut off", [&](auto& r) { return r == DetailUrl("11"); }, false, false, true,
       Shop11::kUnwritten},
      {"detail request answered, then the parse within its pause",
       [&](auto& r) { return r == DetailUrl("11"); }, true, false, true, Shop11::kUnwritten},
      {"the parse's area look-up", nullptr, true, true, true, Shop11::kUnwritten},
      {"postal look-up, cut off", isLookup, false, false, true, Shop11::kUnwritten},
      {"postal look-up answered, then its pause", isLookup, true, false, true, Shop11::kWhole},
      {"detail request answered, no postal service", [&](auto& r) { return r == DetailUrl("11"); },
       true, false, false, Shop11::kWhole},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.moment);
    store_.ClearOutputHistory();
    const std::string lookupRoot = m.withPostalService ? "https://lookup.test" : "";
    config_.network.postalLookupRoot = lookupRoot;
    bool cancelled = false;
    fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
      if (!cancelled && m.cancelAt && m.cancelAt(r)) {
        cancelled = true;
        onWorker_->Terminate();
        if (!m.answerComes) return std::nullopt;
      }
      return portal(r);
    };
    host_.onAreaLookup = [&] {
      if (m.inParse && !cancelled) {
        cancelled = true;
        onWorker_->Terminate();
      }
    };
    fetcher_.requests.clear();
    Run();
    host_.onAreaLookup = nullptr;
    EXPECT_TRUE(host_.end.cancelled);
    const std::vector<std::string> first = Written(OutPath());
    std::string expected11 = whole.front();
    if (!m.withPostalService) expected11 = "11|詳細の店名11|全ジャンル||東京都千代田区丸の内1-1";
    if (m.expected == Shop11::kWhole) {
      EXPECT_EQ(first, std::vector<std::string>{expected11});
      EXPECT_TRUE(store_.ShopKnown("11"));
    } else {
      EXPECT_EQ(first, std::vector<std::string>{});
      EXPECT_FALSE(store_.ShopKnown("11"));
    }
    // Nothing is asked once the cancel has come.
    EXPECT_TRUE(m.cancelAt ? m.cancelAt(fetcher_.requests.back())
                           : fetcher_.requests.back() == DetailUrl("11"));

    ASSERT_TRUE(store_.LoadRunRecord().has_value());
    config_.network.postalLookupRoot = "https://lookup.test";
    fetcher_.respond = portal;
    TMyThread worker(Resumed(), host_, fetcher_);
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(host_.end.error, "");
    std::vector<std::string> expected = whole;
    expected.front() = expected11;
    EXPECT_EQ(Written(OutPath()), expected);
    EXPECT_TRUE(store_.ShopKnown("11"));
  }
}

// A detail page that answers without a labelled item (a reshaped page, an empty 200) has not
// given the shop's details: the shop is written from its listing, kept out of the history and
// counted as an unread page, and a later run keeping the history collects it whole.
TEST_F(WorkerWalkTest, ADetailPageWithoutALabelledItemIsADetailThatFailed) {
  config_.network.postalLookupRoot.clear();
  // Shops 12 and 14 fail after shop 11's page: a third in a row would stop the run.
  config_.network.maxFailuresInARow = 3;
  for (const char* page : {"<html>\n<a href=\"/shop/menu/11\">詳細の店名11</a>\n</html>\n", ""}) {
    SCOPED_TRACE(page);
    store_.ClearOutputHistory();
    fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
      if (r == DetailUrl("11")) return std::string(page);
      return Portal(r);
    };
    Run();
    EXPECT_EQ(host_.end.error, "");
    const std::vector<std::string> written = Written(OutPath());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), "11|一覧11|全ジャンル||");
    EXPECT_FALSE(store_.ShopKnown("11"));
    const RequestTally& tally = host_.end.counts.requests;
    EXPECT_EQ(tally.failedByCause.at(kNoItemsKey), 1);
    EXPECT_NE(UnreadPagesText(tally).find("店舗詳細 3 件"), std::string::npos)
        << UnreadPagesText(tally);  // this page and the failed requests of shops 12 and 14

    fetcher_.respond = [&](const std::string& r) { return Portal(r); };
    Run();
    EXPECT_EQ(Written(OutPath()).front(), "11|詳細の店名11|全ジャンル||東京都千代田区丸の内1-1");
    EXPECT_TRUE(store_.ShopKnown("11"));
  }
}

// While the run waits before sending a request again, the front end is told why and for how
// long; a server's asked-for waits are counted apart from the pauses, and a run whose waits at
// the server's request would pass the bound stops as failed, its record kept.
TEST_F(WorkerWalkTest, WaitsAreShownCountedApartAndBounded) {
  fetcher_.respond = [&](const std::string& r) { return Portal(r); };
  const RequestOutcome busy{Outcome::kOk, 503, 1, {}};  // Retry-After: 1
  fetcher_.scripted["POST &zip=1000001"] = {busy};
  store_.ClearOutputHistory();
  Run();
  EXPECT_EQ(host_.end.error, "");
  EXPECT_EQ(host_.waitLines,
            (std::vector<std::string>{"サーバーの指示で 1 秒待っています（再試行 1/2）", ""}));
  const RunCounts& counts = host_.end.counts;
  EXPECT_EQ(counts.serverWaitsAsked, 1);
  EXPECT_GE(counts.serverWaitSeconds, 0.9);
  EXPECT_EQ(counts.retryWaitSeconds, counts.serverWaitSeconds);
  EXPECT_LT(counts.pauseSeconds, 0.5);  // PauseScale 0: the wait is not a pause

  config_.network.maxServerWaitMinutes = 1;
  fetcher_.scripted["POST &zip=1000001"] = {RequestOutcome{Outcome::kOk, 503, 61, {}}};
  host_.waitLines.clear();
  Run();
  EXPECT_NE(host_.end.error.find("上限の 1 分"), std::string::npos) << host_.end.error;
  EXPECT_EQ(host_.waitLines, std::vector<std::string>{});
  EXPECT_TRUE(store_.LoadRunRecord().has_value());
}

// The end of a shop, killed at each step and resumed: every shop is in the file once, and the
// history holds only shops whose details were read. Shop 11 is written whole (record, then its
// history row); shop 12's detail page fails (its row in the run's record, then its record).
TEST_F(WorkerWalkTest, AKillAtAnyStepOfAShopsEndLeavesItOnceAndTheHistoryOnlyWholeShops) {
  const auto portal = [&](const std::string& r) -> std::optional<std::string> {
    if (r.rfind("https://lookup.test/", 0) == 0) return "<ZipCode>100-0005</ZipCode>\n";
    return Portal(r);
  };
  store_.ClearOutputHistory();
  fetcher_.respond = portal;
  Run();
  const std::vector<std::string> whole = Written(OutPath());
  ASSERT_EQ(whole.size(), 4u);  // 11 whole, 12 and 14 without details, 13 whole
  ASSERT_EQ(whole[1], "12|一覧12|全ジャンル||");
  const std::vector<std::string> wholeHistory = store_.ShopsRecordedAfter(0);

  const struct {
    const char* point;
    std::string dieAtRequest;  // the request the run dies in
    std::string dieAfterWriting;
    std::string dieWithoutDetails;
    bool rowBeforeDeath;
  } points[] = {
      {"11: before its record", "https://lookup.test/", "", "", false},
      {"11: after its record, before its history row", "", "11", "", false},
      {"11: after its history row", DetailUrl("12"), "", "", false},
      {"12: before its row", "", "", "12", false},
      {"12: after its row, before its record", "", "", "12", true},
      {"12: after its record", ListingUrl("A2"), "", "", false},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.point);
    store_.ClearOutputHistory();
    bool died = false;
    fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
      if (!died && !p.dieAtRequest.empty() && r.rfind(p.dieAtRequest, 0) == 0) {
        died = true;
        throw std::runtime_error("killed");
      }
      return portal(r);
    };
    host_.dieAfterWriting = p.dieAfterWriting;
    host_.dieWithoutDetails = p.dieWithoutDetails;
    host_.rowBeforeDeath = p.rowBeforeDeath;
    Run();
    ASSERT_NE(host_.end.error, "");
    EXPECT_FALSE(store_.ShopKnown("12"));

    fetcher_.respond = portal;
    TMyThread worker(Resumed(), host_, fetcher_);
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(host_.end.error, "");
    EXPECT_EQ(Written(OutPath()), whole);
    EXPECT_EQ(store_.ShopsRecordedAfter(0), wholeHistory);
    EXPECT_FALSE(store_.ShopKnown("12"));
  }
}

// A run that dies at any step of a pair leaves a record from which the resume goes on: the file
// then holds every shop of an unbroken run once (a death between a record and its history entry
// included: the resume finds that record beyond the mark), and no listing of a finished pair is
// asked for again.
TEST_F(WorkerWalkTest, AResumedRunGoesOnWhereTheDeadOneStopped) {
  const auto portal = [&](const std::string& r) -> std::optional<std::string> {
    if (r == "POST &zip=1000003")
      return AddressAnswer("東京都千代田区丸の内", {{"A1", "一丁目"}, {"A3", "三丁目"}});
    if (r == ListingUrl("A3")) return Listing({{"15", "一覧15"}});
    if (r == DetailUrl("15")) return Detail("15", "東京都千代田区丸の内3-3");
    if (r.rfind("https://lookup.test/", 0) == 0) return "<ZipCode>100-0005</ZipCode>\n";
    return Portal(r);
  };
  fetcher_.respond = portal;
  Run();
  const std::vector<std::string> whole = Written(OutPath());
  ASSERT_EQ(whole.size(), 5u);  // 11, 12, 14, 13 in the first pair, 15 in the second

  const struct {
    const char* step;
    std::string dieAt;    // the request the run dies in
    bool dieAfterRecord;  // or: right after shop 15's record is written
  } deaths[] = {
      {"address answer", "POST &zip=1000003", false},
      {"listing", ListingUrl("A3"), false},
      {"detail", DetailUrl("15"), false},
      {"postal look-up", "https://lookup.test/", false},
      {"record written", "", true},
  };
  for (const auto& death : deaths) {
    SCOPED_TRACE(death.step);
    store_.ClearOutputHistory();
    int seen = 0;
    fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
      // The second look-up is shop 15's: the first pair's shop 11 and 13 come before.
      const bool here = death.dieAt == "https://lookup.test/"
                            ? r.rfind(death.dieAt, 0) == 0 && ++seen == 3
                            : !death.dieAt.empty() && r == death.dieAt;
      if (here) throw std::runtime_error("killed");
      return portal(r);
    };
    host_.dieAfterWriting = death.dieAfterRecord ? "15" : "";
    Run();
    ASSERT_NE(host_.end.error, "");

    const std::optional<RunRecord> record = store_.LoadRunRecord();
    ASSERT_TRUE(record.has_value());
    ASSERT_TRUE(record->position.has_value());
    EXPECT_EQ(record->position->postNum, "1000001");  // the first pair was finished
    fetcher_.respond = portal;
    fetcher_.requests.clear();
    TMyThread worker(Resumed(), host_, fetcher_);
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(host_.end.error, "");
    EXPECT_EQ(fetcher_.requests.front(), "POST &zip=1000003");
    for (const std::string& r : fetcher_.requests) {
      EXPECT_NE(r, ListingUrl("A1"));
      EXPECT_NE(r, ListingUrl("A2"));
    }
    EXPECT_EQ(Written(OutPath()), whole);
    EXPECT_FALSE(store_.LoadRunRecord().has_value());  // a normal end clears it
  }
}

// A cancel that cuts the detail page or the postal look-up off leaves that shop unwritten and
// out of the history, for the next run to collect whole.
TEST_F(WorkerWalkTest, AShopWhoseRequestTheCancelCutOffIsNeitherWrittenNorRecorded) {
  for (const std::string& cutAt : {DetailUrl("11"), std::string("https://lookup.test/")}) {
    SCOPED_TRACE(cutAt);
    fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
      if (r.rfind(cutAt, 0) == 0) {
        onWorker_->Terminate();
        return std::nullopt;
      }
      return Portal(r);
    };
    Run();
    EXPECT_TRUE(host_.end.cancelled);
    EXPECT_EQ(host_.end.rowsWritten, 0);
    EXPECT_EQ(Written(OutPath()), std::vector<std::string>{});
    EXPECT_FALSE(store_.ShopKnown("11"));
  }
}

// The genre label of the record is the listing's genre, not text cut from the status line at
// its first "-", which an address may hold too.
TEST_F(WorkerWalkTest, TheGenreLabelIsTheListingsGenreWhateverTheAddressHolds) {
  config_.selection.allGenres = false;
  config_.selection.genres = {5};
  config_.network.postalLookupRoot.clear();
  fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
    if (r == "POST &zip=1000001") {
      return AddressAnswer("東京都千代田区A-1ビル", {{"B1", "丁目無し"}});
    }
    if (r == ListingUrl("B1/" + GetGenreCode(5))) return Listing({{"21", "一覧21"}});
    if (r == DetailUrl("21")) return Detail("21", "東京都千代田区丸の内1-1");
    return std::nullopt;
  };
  Run();
  ASSERT_EQ(Written(OutPath()).size(), 1u);
  EXPECT_EQ(Written(OutPath())[0],
            "21|詳細の店名21|" + Utf8(GenreLabel(5)) + "||東京都千代田区丸の内1-1");
  EXPECT_EQ(host_.statusLines.back(),
            "東京都千代田区A-1ビル - " + Utf8(GenreLabel(5)) + " 取得中 (1/1)");
}

// A detail address that starts with 府中市 (a city of 東京都 and of 広島県) gets the prefecture
// of the postal code walked, not the lowest key.
TEST_F(WorkerWalkTest, ACityOfTwoPrefecturesGetsThePrefectureBeingWalked) {
  config_.selection.areas = CitySelection{34, {Sjis("府中市")}};  // 7260001
  config_.network.postalLookupRoot.clear();
  fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
    if (r == "POST &zip=7260001") {
      return AddressAnswer("広島県府中市府川町", {{"C1", "丁目無し"}});
    }
    if (r == ListingUrl("C1")) return Listing({{"31", "一覧31"}});
    if (r == DetailUrl("31")) return Detail("31", "府中市府川町1-1");
    return std::nullopt;
  };
  Run();
  EXPECT_EQ(Written(OutPath()),
            std::vector<std::string>{"31|詳細の店名31|全ジャンル||広島県府中市府川町1-1"});
}

// The work on an answer falls inside its pause: the next request waits only what is left of it,
// the pause counted is the time really waited, and the run's last answer is followed by none.
TEST_F(WorkerWalkTest, TheWorkOnAnAnswerFallsInsideItsPause) {
  config_.network.pauseScale = 50;  // 400 ms after the address answer and the listing, 500 ms
                                    // after the detail page, 150 ms after the postal answer
  config_.selection.areas = CitySelection{34, {Sjis("府中市")}};  // 7260001
  fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
    if (r == "POST &zip=7260001") return AddressAnswer("広島県府中市府川町", {{"C1", "丁目無し"}});
    if (r == ListingUrl("C1")) return Listing({{"31", "一覧31"}});
    if (r == DetailUrl("31")) return Detail("31", "府中市府川町1-1");
    return "<ZipCode>726-0001</ZipCode>\n";
  };
  // Reading the detail page takes most of its pause.
  host_.onAreaLookup = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
  Run();
  host_.onAreaLookup = nullptr;
  EXPECT_EQ(fetcher_.requests.size(), 4u);
  EXPECT_EQ(Written(OutPath()), std::vector<std::string>{
                                    "31|詳細の店名31|全ジャンル|〒726-0001|広島県府中市府川町1-1"});
  // 400 + 400 + the 100 the reading left of 500 ms; the whole pauses would be 1,450 ms.
  EXPECT_GT(host_.end.counts.pauseSeconds, 0.7);
  EXPECT_LT(host_.end.counts.pauseSeconds, 1.3);
}

// Each answer is judged by its status: a transient failure is asked again (after the server's
// Retry-After unless it asks for too long), an error page is never read, a vanished page is an
// answer. A shop whose detail page failed is written from its listing but not claimed by the
// history; a vanished shop's is.
TEST_F(WorkerWalkTest, AnswersAreJudgedAndTransientFailuresAskedAgain) {
  store_.InsertShop("14");
  fetcher_.respond = [&](const std::string& r) -> std::optional<std::string> {
    if (r == DetailUrl("12")) return "<html>not here</html>\n";
    if (r == DetailUrl("13")) return "<html><h2>住所</h2><p>error page</p></html>\n";
    if (r == ListingUrl("A3")) return "<html>busy</html>\n";
    return Portal(r);
  };
  RequestOutcome busyForLong = Answered(503);
  busyForLong.retryAfterSeconds = 400;  // over RetryMaxSeconds (300)
  fetcher_.scripted[DetailUrl("11")] = {Answered(503), FailedAs(Outcome::kCut, "cut")};
  fetcher_.scripted[DetailUrl("12")] = {Answered(404)};
  fetcher_.scripted[DetailUrl("13")] = {Answered(500)};
  fetcher_.scripted[ListingUrl("A3")] = {busyForLong};
  Run();
  EXPECT_EQ(std::count(fetcher_.requests.begin(), fetcher_.requests.end(), DetailUrl("11")), 3);
  EXPECT_EQ(std::count(fetcher_.requests.begin(), fetcher_.requests.end(), ListingUrl("A3")), 1);
  EXPECT_EQ(Written(OutPath()), (std::vector<std::string>{
                                    "11|詳細の店名11|全ジャンル|〒100-0005|東京都千代田区丸の内1-1",
                                    "12|一覧12|全ジャンル||", "13|一覧13|全ジャンル||"}));
  const RequestTally& tally = host_.end.counts.requests;
  EXPECT_EQ(tally.retries, (std::array<int, 4>{0, 0, 2, 0}));
  EXPECT_EQ(tally.failed, (std::array<int, 4>{0, 1, 1, 0}));
  EXPECT_EQ(tally.failedByCause, (std::map<std::string, int>{{"httpStatus", 2}}));
  EXPECT_TRUE(store_.ShopKnown("11"));
  EXPECT_TRUE(store_.ShopKnown("12"));   // gone: an answer
  EXPECT_FALSE(store_.ShopKnown("13"));  // its details were never read
}

// A cancel during the wait before a retry (the failed try's pause, then the retry's own wait)
// ends the run at once; the request is cancelled, not failed.
TEST_F(WorkerWalkTest, ACancelEndsTheWaitBeforeARetry) {
  config_.network.pauseScale = 100;  // our own wait: 10 s
  std::atomic<bool> asked{false};
  fetcher_.respond = [&](const std::string& r) {
    asked = true;
    return Portal(r);
  };
  fetcher_.scripted["POST &zip=1000001"] = {Answered(503)};
  const auto start = std::chrono::steady_clock::now();
  TMyThread worker(Started(), host_, fetcher_);
  worker.Start();
  // The user's cancel while the worker waits to ask again; joined before the worker goes.
  std::thread user([&] {
    while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    worker.Terminate();
  });
  worker.WaitFor();
  user.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(host_.end.cancelled);
  EXPECT_EQ(fetcher_.requests, std::vector<std::string>{"POST &zip=1000001"});
  EXPECT_EQ(host_.end.counts.requests.made[0], 1);
  EXPECT_EQ(host_.end.counts.requests.FailedTotal(), 0);
}

// Failures that would have ended as "nothing found", and the failure that waiting cannot mend.
TEST_F(WorkerWalkTest, FailuresNeverEndAsNothingFound) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* said;
  } cases[] = {
      {"every listing an error page",
       [&] {
         for (const char* area : {"A1", "A2", "A3"})
           fetcher_.scripted[ListingUrl(area)] = {Answered(500), Answered(500)};
       },
       "店舗情報を 1 件も書き込めませんでした"},
      {"listings failing in a row between good address answers",
       [&] {
         config_.network.maxFailuresInARow = 2;
         for (const char* area : {"A1", "A2", "A3"})
           fetcher_.scripted[ListingUrl(area)] = {Answered(500)};
       },
       "店舗一覧の要求 2 件が続けて失敗しました"},
      {"an answer that cannot be stored",
       [&] {
         fetcher_.scripted[DetailUrl("11")] = {
             FailedAs(Outcome::kStoreFailed, "No space left on device")};
       },
       "応答を保存できないため、取得を中止しました"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    fetcher_.scripted.clear();
    config_.network.maxFailuresInARow = 20;
    c.arrange();
    fetcher_.respond = [&](const std::string& r) { return Portal(r); };
    Run();
    EXPECT_NE(host_.end.error.find(c.said), std::string::npos) << host_.end.error;
  }
}

// Ten pages in a row that the walk cannot read raise the alarm; pages of the service's own
// shapes (a detail page without a menu link, an address answer saying the code is unknown)
// neither raise nor feed it.
TEST_F(WorkerWalkTest, AlarmsFireOnChangedPagesOnly) {
  config_.selection.allGenres = false;
  config_.selection.genres = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // 20 address answers
  std::vector<std::pair<std::string, std::string>> twelve;
  for (int i = 1; i <= 12; ++i)
    twelve.push_back({std::to_string(100 + i), "店" + std::to_string(i)});
  std::vector<std::pair<std::string, std::string>> places;
  for (int i = 1; i <= 12; ++i)
    places.push_back({"B" + std::to_string(i), std::to_string(i) + "丁目"});
  const auto isDetail = [](const std::string& r) {
    return r.find("/shopDetail/") != std::string::npos;
  };
  const auto isListing = [](const std::string& r) {
    return r.find("/search/delivery/") != std::string::npos;
  };
  const struct {
    const char* what;
    std::function<std::optional<std::string>(const std::string&)> page;
    const char* alarm;  // nullptr: none
  } cases[] = {
      {"detail pages with a menu link but no labelled item",
       [&](const std::string& r) -> std::optional<std::string> {
         if (isDetail(r)) return "<html>\n<a href=\"/shop/menu/1\">名前</a>\n</html>\n";
         if (isListing(r)) return Listing(twelve);
         return AddressAnswer("東京都千代田区", {{"A1", "一丁目"}});
       },
       "店舗詳細 10 ページ続けて項目が 1 つも見つかりませんでした"},
      {"detail pages without a menu link",
       [&](const std::string& r) -> std::optional<std::string> {
         if (isDetail(r)) return "<html>\n<h2>住所</h2>\n<p>東京都千代田区1-1</p>\n</html>\n";
         if (isListing(r)) return Listing(twelve);
         return AddressAnswer("東京都千代田区", {{"A1", "一丁目"}});
       },
       nullptr},
      {"address answers without a piece the walk reads",
       [&](const std::string& r) -> std::optional<std::string> {
         if (r.rfind("POST", 0) == 0) return "{\"state\":1,\"region\":\"x\"}\n";
         return std::nullopt;
       },
       "住所の問い合わせ 10 ページ続けて読み取れる項目がありませんでした"},
      {"address answers saying the postal code is unknown",
       [&](const std::string& r) -> std::optional<std::string> {
         if (r.rfind("POST", 0) == 0) return "{\"status\":1,\"dataType\":\"failure\"}\n";
         return std::nullopt;
       },
       nullptr},
      {"listings with neither a count nor a shop",
       [&](const std::string& r) -> std::optional<std::string> {
         if (isListing(r)) return "<html>\n<div>新しいお店の一覧</div>\n</html>\n";
         return AddressAnswer("東京都千代田区", places);
       },
       "店舗一覧 10 ページ続けて件数も店舗も見つかりませんでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_.ClearOutputHistory();
    fetcher_.respond = c.page;
    Run();
    if (c.alarm) {
      EXPECT_NE(host_.end.error.find(c.alarm), std::string::npos) << host_.end.error;
    } else {
      EXPECT_EQ(host_.end.error.find("ページの構成が変わった"), std::string::npos)
          << host_.end.error;
    }
  }
}

}  // namespace
}  // namespace zlv
