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
std::vector<std::string> ReadPage(const NetworkSettings& net, const std::string& url,
                                  const std::filesystem::path& response) {
  RemoveResponseFile(response);
  Unicommon::GetHtml(net, url, response);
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

bool WriteErrorList(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  return static_cast<bool>(out.flush());
}

}  // namespace

PostalRebuildResult RebuildPostalTable(Store& store, const NetworkSettings& net,
                                       const std::filesystem::path& programFolder,
                                       PostalRebuildHost& host) {
  PostalRebuildResult result;
  if (net.postalSiteRoot.empty()) {
    result.error =
        "PostalSiteRoot is not set in db/zlv.ini [Network]: the postal table cannot "
        "be rebuilt.";
    return result;
  }
  const std::filesystem::path response = ResponsePath(programFolder);
  std::vector<std::string> errorList;
  try {
    store.BeginTransaction();
    store.ClearPostalCodes();
    std::vector<std::string> cityLines;
    for (const CityRow& city : store.AllCities()) {
      cityLines.push_back(std::to_string(city.areaKey) + "," + std::to_string(city.cityKey) + "," +
                          city.areaName + city.cityName);
    }
    if (!cityLines.empty()) host.SetRange(static_cast<int>(cityLines.size()));
    const std::string total = std::to_string(cityLines.size());
    for (const std::string& cityLine : cityLines) {
      std::string nextQuery;
      std::vector<std::string> pieces;
      SplitText(cityLine, ",", pieces);
      int areaKey = 0, cityKey = 0;
      if (pieces.size() > 2 && ParseKey(pieces[0], areaKey) && ParseKey(pieces[1], cityKey)) {
        const std::string address = Unicommon::UrlEncode(cp932::ToUtf8(pieces[2]));
        nextQuery = ParseNextQuery(ReadPage(
            net, endpoints::PostalSiteUrl(net.postalSiteRoot, "pref=&addr=" + address), response));
        if (!nextQuery.empty()) {
          const std::string url =
              endpoints::PostalSiteUrl(net.postalSiteRoot, cp932::ToUtf8(nextQuery));
          result.inserted += InsertPostalCodes(store, areaKey, cityKey,
                                               ParsePostalCodes(ReadPage(net, url, response)));
        }
      }
      if (nextQuery.empty()) errorList.push_back(cityLine);
      ++result.cities;
      host.Step(StatusText(result.cities, total));
    }
    if (!cityLines.empty() && result.inserted == 0) {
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
  PostalRebuildResult result;
  if (net.postalSiteRoot.empty()) {
    result.error =
        "PostalSiteRoot is not set in db/zlv.ini [Network]: the postal table cannot "
        "be supplemented.";
    return result;
  }
  const std::filesystem::path response = ResponsePath(programFolder);
  const std::string total = std::to_string(std::size(kSupplement));
  try {
    for (const SupplementEntry& entry : kSupplement) {
      std::vector<std::string> pieces;
      SplitText(entry.keys, ",", pieces);
      int areaKey = 0, cityKey = 0;
      if (pieces.size() > 1 && ParseKey(pieces[0], areaKey) && ParseKey(pieces[1], cityKey)) {
        const std::string url = endpoints::PostalSiteUrl(net.postalSiteRoot, entry.query);
        result.inserted += InsertPostalCodes(store, areaKey, cityKey,
                                             ParsePostalCodes(ReadPage(net, url, response)));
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
