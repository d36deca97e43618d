#include "maintenance/postal_rebuild.h"

#include <fstream>
#include <vector>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/http.h"
#include "common/response_file.h"
#include "common/text_utils.h"
#include "maintenance/postal_site_parser.h"

namespace zlv {
namespace {

using Unicommon::SplitText;

struct SupplementEntry {
  const char* keys;
  const char* query;  // UTF-8; sent unchanged (the city name is not percent-encoded)
};
constexpr SupplementEntry kSupplement[] = {
    {"5,1", "pref=5&city=1052010&cmp=1&mode=list&addr=秋田市"},
    {"7,8", "pref=7&city=1072090&cmp=1&mode=list&addr=相馬市"},
    {"15,25", "pref=15&city=1152250&cmp=1&mode=list&addr=魚沼市"},
    {"28,30", "pref=28&city=1282220&cmp=1&mode=list&addr=養父市"},
    {"42,3", "pref=42&city=1422030&cmp=1&mode=list&addr=島原市"},
    {"43,17", "pref=43&city=1432150&cmp=1&mode=list&addr=天草市"},
};

std::filesystem::path ResponsePath(const std::filesystem::path& programFolder) {
  return programFolder / "tmp.dat";
}

// Fetches a page into tmp.dat and reads it back. The file is removed first, so a city whose
// page could not be fetched never reads the page of the city before it.
std::vector<std::string> ReadPage(Fetcher& fetcher, const std::string& url,
                                  const std::filesystem::path& response) {
  RemoveResponseFile(response);
  fetcher.GetHtml(url, response);
  std::vector<std::string> lines;
  LoadLines(response, lines);
  return lines;
}

// One row per postal code; a refused insert is skipped and the rest go on.
int InsertPostalCodes(Store& store, int areaKey, int cityKey,
                      const std::vector<std::string>& codes) {
  int inserted = 0;
  for (const std::string& code : codes)
    if (store.InsertPostalCode(areaKey, cityKey, code)) ++inserted;
  return inserted;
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
    result.error =
        "PostalSiteRoot is not set in db/zlv.ini [Network]: the postal table cannot "
        "be rebuilt.";
    return result;
  }
  const std::filesystem::path response = ResponsePath(programFolder);
  RemoveResponseFile(response);  // what a killed rebuild left behind
  std::vector<std::string> errorList;
  try {
    store.BeginTransaction();
    store.ClearPostalCodes();
    const std::vector<CityRow> cities = store.AllCities();
    if (!cities.empty()) host.SetRange(static_cast<int>(cities.size()));
    const std::string total = std::to_string(cities.size());
    for (const CityRow& city : cities) {
      std::string nextQuery;
      const std::string name = city.areaName + city.cityName;
      const std::string address = AddressText(name);
      if (!address.empty()) {
        const std::string search = "pref=&addr=" + Unicommon::UrlEncode(cp932::ToUtf8(address));
        nextQuery = ParseNextQuery(
            ReadPage(fetcher, endpoints::PostalSiteUrl(net.postalSiteRoot, search), response));
        if (!nextQuery.empty()) {
          const std::string url =
              endpoints::PostalSiteUrl(net.postalSiteRoot, cp932::ToUtf8(nextQuery));
          result.inserted += InsertPostalCodes(store, city.areaKey, city.cityKey,
                                               ParsePostalCodes(ReadPage(fetcher, url, response)));
        }
      }
      if (nextQuery.empty()) errorList.push_back(CityLine(city, name));
      ++result.cities;
      host.Step(StatusText(result.cities, total));
    }
    if (!cities.empty() && result.inserted == 0) {
      // The site gave nothing at all (unreachable, or every page unusable): keep the old table.
      store.Rollback();
      result.error =
          "Not one postal code could be fetched from the postal-code search site; "
          "the postal table was left unchanged.";
      return result;
    }
    store.Commit();
  } catch (const StoreError& e) {
    try {
      store.Rollback();
    } catch (const StoreError&) {
    }
    result.error = std::string("Database error: ") + e.what();
    return result;
  }
  result.errorCities = static_cast<int>(errorList.size());
  if (!errorList.empty() && !WriteErrorList(programFolder / "err.txt", errorList)) {
    result.error = "The list of cities without postal codes could not be written to err.txt.";
  }
  result.ok = result.error.empty();
  result.doneMessage = Sjis("完了");
  return result;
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
    result.error =
        "PostalSiteRoot is not set in db/zlv.ini [Network]: the postal table cannot "
        "be supplemented.";
    return result;
  }
  const std::filesystem::path response = ResponsePath(programFolder);
  RemoveResponseFile(response);  // what a killed rebuild left behind
  const std::string total = std::to_string(std::size(kSupplement));
  try {
    for (const SupplementEntry& entry : kSupplement) {
      std::vector<std::string> pieces;
      SplitText(entry.keys, ",", pieces);
      int areaKey = 0, cityKey = 0;
      if (pieces.size() > 1 && ParseKey(pieces[0], areaKey) && ParseKey(pieces[1], cityKey)) {
        const std::string url = endpoints::PostalSiteUrl(net.postalSiteRoot, entry.query);
        result.inserted += InsertPostalCodes(store, areaKey, cityKey,
                                             ParsePostalCodes(ReadPage(fetcher, url, response)));
      }
      ++result.cities;
      host.Step(StatusText(result.cities, total));
    }
  } catch (const StoreError& e) {
    result.error = std::string("Database error: ") + e.what();
    return result;
  }
  result.ok = true;
  result.doneMessage = Sjis("終了");
  return result;
}

}  // namespace zlv
