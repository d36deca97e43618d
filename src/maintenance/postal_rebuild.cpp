#include "maintenance/postal_rebuild.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/net/http.h"
#include "common/net/request_outcome.h"
#include "common/program_files.h"
#include "common/response_file.h"
#include "common/retry_wait.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "maintenance/postal_site_parser.h"

namespace zlv {
namespace {

using Unicommon::SplitText;

struct SupplementEntry {
  const char* keys;
  const char* query;  // UTF-8; sent unchanged (the city name is not percent-encoded)
  const char* name;   // UTF-8, for the user
};
constexpr SupplementEntry kSupplement[] = {
    {"5,1", "pref=5&city=1052010&cmp=1&mode=list&addr=秋田市", "秋田県秋田市"},
    {"7,8", "pref=7&city=1072090&cmp=1&mode=list&addr=相馬市", "福島県相馬市"},
    {"15,25", "pref=15&city=1152250&cmp=1&mode=list&addr=魚沼市", "新潟県魚沼市"},
    {"28,30", "pref=28&city=1282220&cmp=1&mode=list&addr=養父市", "兵庫県養父市"},
    {"42,3", "pref=42&city=1422030&cmp=1&mode=list&addr=島原市", "長崎県島原市"},
    {"43,17", "pref=43&city=1432150&cmp=1&mode=list&addr=天草市", "熊本県天草市"},
};

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "、") + name;
  return text;
}

std::filesystem::path ResponsePath(const std::filesystem::path& programFolder) {
  return ProgramFolder(programFolder).RebuildScratch();
}

// A page as fetched into tmp.dat and read back: answered is false when the request failed.
struct Page {
  bool answered = false;
  std::vector<std::string> lines;
};

// The file is removed first, so a city whose page could not be fetched never reads the page of
// the city before it. Only a 2xx answer is a page: an error page (a site in maintenance) would
// read as a city without postal codes. A transient failure is asked again after its wait.
// lastFailure keeps why the last failed request failed.
Page ReadPage(Fetcher& fetcher, const NetworkSettings& net, const std::string& url,
              const std::filesystem::path& response, std::string& lastFailure) {
  Page page;
  for (int tries = 1;; ++tries) {
    RemoveResponseFile(response);
    RequestOutcome outcome = Judged(fetcher.GetHtml(url, response), AnswerRule::kService);
    page.lines.clear();
    if (outcome.Ok() && !LoadLines(response, page.lines))
      outcome = {Outcome::kUnreadable, outcome.status, -1, response.string()};
    page.answered = outcome.Ok();
    if (page.answered) return page;
    lastFailure = DescribeOutcome(outcome);
    const std::optional<long long> wait = RetryWaitMs(outcome, tries, net);
    if (!wait) return page;
    std::this_thread::sleep_for(std::chrono::milliseconds(*wait));
  }
}

// One row per postal code; a refused insert is skipped and the rest go on.
int InsertPostalCodes(Store& store, int areaKey, int cityKey,
                      const std::vector<std::string>& codes) {
  int inserted = 0;
  for (const std::string& code : codes)
    if (store.InsertPostalCode(areaKey, cityKey, code)) ++inserted;
  return inserted;
}

// Why the rebuild (or the supplement) cannot start, naming the key to set and its file.
std::string NoPostalSiteText(const std::filesystem::path& programFolder, const char* cannot) {
  return std::string("郵便番号検索サイトの接続先が設定されていないため、") + cannot + "。" +
         SettingText(SettingsPath(programFolder), "Network", "PostalSiteRoot") +
         " を設定してください。";
}

std::string StatusText(int position, const std::string& total) {
  return std::to_string(position) + Sjis("件/") + total + Sjis("件 設定中...");
}

bool ParseKey(const std::string& text, int& value) {
  try {
    std::size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

// The line err.txt lists a city by: "areaKey,cityKey,name".
std::string CityLine(const CityRow& city, const std::string& name) {
  return std::to_string(city.areaKey) + "," + std::to_string(city.cityKey) + "," + name;
}

// What the site is asked for: the name up to its first comma (leading commas skipped), the
// third field that cutting the city line at every "," gives. A name with nothing left is not
// asked for at all; the city goes to err.txt.
std::string AddressText(const std::string& name) {
  std::vector<std::string> pieces;
  SplitText(name, ",", pieces);
  return pieces.empty() ? std::string() : pieces.front();
}

bool WriteErrorList(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  return static_cast<bool>(out.flush());
}

// How one city of the full rebuild went.
enum class CityFill {
  kFilled,       // the site's postal codes were inserted
  kNotFound,     // the site has no list for it (or it has no name to ask for): no rows
  kKeptEarlier,  // a page could not be read or gave no postal code: the earlier rows stay
};

struct CityRequest {
  Fetcher& fetcher;
  const NetworkSettings& net;
  const std::filesystem::path& response;
  std::string& lastFailure;
};

CityFill FillCity(Store& store, const CityRow& city, const std::string& address,
                  CityRequest request, int& inserted) {
  if (address.empty()) return CityFill::kNotFound;
  const std::string search = "pref=&addr=" + Unicommon::UrlEncode(cp932::ToUtf8(address));
  const Page searchPage = ReadPage(request.fetcher, request.net,
                                   endpoints::PostalSiteUrl(request.net.postalSiteRoot, search),
                                   request.response, request.lastFailure);
  if (!searchPage.answered) return CityFill::kKeptEarlier;
  const std::string nextQuery = ParseNextQuery(searchPage.lines);
  if (nextQuery.empty()) return CityFill::kNotFound;
  const Page listPage =
      ReadPage(request.fetcher, request.net,
               endpoints::PostalSiteUrl(request.net.postalSiteRoot, cp932::ToUtf8(nextQuery)),
               request.response, request.lastFailure);
  const std::vector<std::string> codes = ParsePostalCodes(listPage.lines);
  if (codes.empty()) return CityFill::kKeptEarlier;
  inserted += InsertPostalCodes(store, city.areaKey, city.cityKey, codes);
  return CityFill::kFilled;
}

}  // namespace

PostalRebuildResult RebuildPostalTable(Store& store, const NetworkSettings& net,
                                       const std::filesystem::path& programFolder,
                                       PostalRebuildHost& host) {
  HttpFetcher fetcher(net);
  return RebuildPostalTable(store, net, programFolder, host, fetcher);
}

PostalRebuildResult RebuildPostalTable(Store& store, const NetworkSettings& net,
                                       const std::filesystem::path& programFolder,
                                       PostalRebuildHost& host, Fetcher& fetcher) {
  PostalRebuildResult result;
  if (net.postalSiteRoot.empty()) {
    result.error = NoPostalSiteText(programFolder, "郵便番号テーブルを作り直せません");
    return result;
  }
  const std::filesystem::path response = ResponsePath(programFolder);
  RemoveResponseFile(response);  // what a killed rebuild left behind
  std::vector<std::string> errorList;
  std::string lastFailure;
  bool committed = false;
  try {
    store.BeginTransaction();
    store.KeepEarlierPostalCodes();
    store.ClearPostalCodes();
    const std::vector<CityRow> cities = store.AllCities();
    if (!cities.empty()) host.SetRange(static_cast<int>(cities.size()));
    const std::string total = std::to_string(cities.size());
    for (const CityRow& city : cities) {
      const std::string name = city.areaName + city.cityName;
      const CityFill fill = FillCity(store, city, AddressText(name),
                                     {fetcher, net, response, lastFailure}, result.inserted);
      // Re-inserted now, so that row IDs still follow city order.
      if (fill == CityFill::kKeptEarlier &&
          store.RestoreEarlierPostalCodes(city.areaKey, city.cityKey) > 0) {
        ++result.keptCities;
      }
      if (fill != CityFill::kFilled) errorList.push_back(CityLine(city, name));
      ++result.cities;
      host.Step(StatusText(result.cities, total));
    }
    if (!cities.empty() && result.inserted == 0) {
      // The site gave nothing at all (unreachable, or every page unusable): keep the old table.
      store.Rollback();
      result.keptCities = 0;
      result.error =
          "郵便番号検索サイトから郵便番号を 1 件も取得できなかったため、郵便番号テーブルは"
          "変更していません。";
      if (!lastFailure.empty()) result.error += "最後の原因: " + lastFailure;
    } else {
      store.Commit();
      committed = true;
    }
  } catch (const StoreError& e) {
    try {
      store.Rollback();
    } catch (const StoreError&) {
    }
    result.error = DatabaseFailureText(e);
    return result;
  }
  result.errorCities = static_cast<int>(errorList.size());
  if (!errorList.empty() && !WriteErrorList(ProgramFolder(programFolder).ErrorList(), errorList)) {
    if (!result.error.empty()) result.error += "\n";
    result.error += "郵便番号を取得できなかった市区町村の一覧を err.txt に書き込めませんでした。";
  }
  if (!committed) return result;
  result.ok = result.error.empty();
  result.doneMessage = Sjis("完了");
  return result;
}

std::string ErrorCitiesText(const PostalRebuildResult& result) {
  if (result.errorCities == 0) return {};
  return "郵便番号を取得できなかった市区町村 " + std::to_string(result.errorCities) +
         " 件を err.txt に書き出しました（うち " + std::to_string(result.keptCities) +
         " 件は以前の郵便番号を残しました）。";
}

PostalRebuildResult SupplementPostalTable(Store& store, const NetworkSettings& net,
                                          const std::filesystem::path& programFolder,
                                          PostalRebuildHost& host) {
  HttpFetcher fetcher(net);
  return SupplementPostalTable(store, net, programFolder, host, fetcher);
}

PostalRebuildResult SupplementPostalTable(Store& store, const NetworkSettings& net,
                                          const std::filesystem::path& programFolder,
                                          PostalRebuildHost& host, Fetcher& fetcher) {
  PostalRebuildResult result;
  if (net.postalSiteRoot.empty()) {
    result.error = NoPostalSiteText(programFolder, "郵便番号を追加できません");
    return result;
  }
  const std::filesystem::path response = ResponsePath(programFolder);
  RemoveResponseFile(response);  // what a killed rebuild left behind
  const std::string total = std::to_string(std::size(kSupplement));
  std::string lastFailure;
  try {
    for (const SupplementEntry& entry : kSupplement) {
      std::vector<std::string> pieces;
      SplitText(entry.keys, ",", pieces);
      int areaKey = 0, cityKey = 0;
      std::size_t fetched = 0;
      if (pieces.size() > 1 && ParseKey(pieces[0], areaKey) && ParseKey(pieces[1], cityKey)) {
        const std::string url = endpoints::PostalSiteUrl(net.postalSiteRoot, entry.query);
        const std::vector<std::string> codes =
            ParsePostalCodes(ReadPage(fetcher, net, url, response, lastFailure).lines);
        fetched = codes.size();
        result.inserted += InsertPostalCodes(store, areaKey, cityKey, codes);
      }
      if (fetched == 0) result.emptyCities.push_back(entry.name);
      ++result.cities;
      host.Step(StatusText(result.cities, total));
    }
  } catch (const StoreError& e) {
    result.error = DatabaseFailureText(e);
    return result;
  }
  if (result.emptyCities.size() == std::size(kSupplement)) {
    // Nothing was added, so nothing needs undoing; the user learns that it failed and why.
    result.error = "郵便番号検索サイトから " + JoinNames(result.emptyCities) +
                   " の郵便番号を 1 件も取得できませんでした。郵便番号テーブルは変更していません。"
                   "接続先の設定とネットワークを確かめてから、もう一度実行してください。";
    if (!lastFailure.empty()) result.error += "最後の原因: " + lastFailure;
    return result;
  }
  result.ok = true;
  result.doneMessage = Sjis("終了");
  return result;
}

std::string EmptyCitiesText(const PostalRebuildResult& result) {
  if (result.emptyCities.empty()) return {};
  return "郵便番号を取得できなかった市: " + JoinNames(result.emptyCities) + "。";
}

}  // namespace zlv
