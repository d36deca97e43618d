// Refilling the postal-code table from the national postal-code search site: the full rebuild
// (every city of the database) and the six-city supplement. Both run on the caller's thread,
// one request after another without pauses; the caller's host shows progress between cities.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/net/fetch.h"
#include "common/settings.h"
#include "store/store.h"

namespace zlv {

class PostalRebuildHost {
 public:
  virtual ~PostalRebuildHost() = default;
  // Full rebuild only: the progress range, 0 .. cityCount.
  virtual void SetRange(int cityCount) { (void)cityCount; }
  // After each city (or supplement entry): step the progress and show the CP932 status text
  // ("12件/1900件 設定中..."); the window also lets pending events run here.
  virtual void Step(const std::string& statusText) { (void)statusText; }
};

struct PostalRebuildResult {
  bool ok = false;          // the work ran to its end and the table holds its result
  std::string error;        // UTF-8, for the user
  std::string doneMessage;  // CP932 "完了" / "終了" when the work ran to its end
  int cities = 0;           // cities (entries) walked
  int inserted = 0;         // postal code rows inserted from the site's pages
  int errorCities = 0;      // city lines written to err.txt
  int keptCities = 0;       // cities that kept their earlier rows (full rebuild)
  // Supplement only: the cities (UTF-8 names) for which not one postal code was fetched.
  std::vector<std::string> emptyCities;
};

// Empties T03_POST and refills it for every city, inside one transaction. A city whose page
// could not be fetched, or whose list page gives no postal code, keeps its earlier rows and is
// listed in err.txt. When not a single postal code could be fetched although there were
// cities, nothing is changed (err.txt is still written).
PostalRebuildResult RebuildPostalTable(Store& store, const NetworkSettings& net,
                                       const std::filesystem::path& programFolder,
                                       PostalRebuildHost& host);
// The same with the pages fetched through fetcher.
PostalRebuildResult RebuildPostalTable(Store& store, const NetworkSettings& net,
                                       const std::filesystem::path& programFolder,
                                       PostalRebuildHost& host, Fetcher& fetcher);

// What a committed full rebuild tells after 完了 when err.txt lists cities (UTF-8): how many,
// and how many of them kept their earlier rows. Empty when err.txt lists none.
std::string ErrorCitiesText(const PostalRebuildResult& result);

// Adds the postal codes of six fixed cities; removes nothing, and writes no err.txt. When not a
// single postal code was fetched for any of them it fails (error names the cities, no done
// message); cities that got none while others got theirs are listed in emptyCities.
PostalRebuildResult SupplementPostalTable(Store& store, const NetworkSettings& net,
                                          const std::filesystem::path& programFolder,
                                          PostalRebuildHost& host);
PostalRebuildResult SupplementPostalTable(Store& store, const NetworkSettings& net,
                                          const std::filesystem::path& programFolder,
                                          PostalRebuildHost& host, Fetcher& fetcher);

// What a finished supplement tells about the cities that got no postal code (UTF-8); empty when
// every city got some.
std::string EmptyCitiesText(const PostalRebuildResult& result);

}  // namespace zlv
