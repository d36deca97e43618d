// The detail page of one new shop, its postal code, and its record.
#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/text_utils.h"
#include "scrape/detail_page.h"
#include "scrape/my_thread.h"
#include "scrape/postal_lookup.h"

namespace zlv {

// Fields from the listing block are already in csvFields; the detail page fills in more, and the
// record is written even when the page came back empty, keeping just the listing's fields plus ID
// and URL.
void TMyThread::ScrapeShopDetail(const std::string& shopId) {
  const std::string url = endpoints::DetailUrl(config.network.portalRoot, shopId);
  const std::vector<std::string> lines = GetAndRead(url, kDetailPauseMs);
  if (!lines.empty()) {
    ParseDetailPage(
        PagePieces(lines), csvFields,
        [this](const std::string& address) {
          // The address goes through the syncText member because LookupAreaName reads it there and
          // leaves the area name in its place.
          syncText = address;
          LookupAreaName();
          return syncText;
        },
        &terminated);
  }
  // Column 9 holds the address sent to the postal lookup; a stopped run skips the request.
  if (!csvFields[9].empty() && !Terminated()) csvFields[8] = FindShopPostalCode(csvFields[9]);
  csvFields[0] = shopId;
  csvFields[19] = url;
  AppendGenreLabel(csvFields[4], statusText);
  WriteRecord();
}

void TMyThread::LookupAreaName() { syncText = host.LookupAreaName(syncText); }

std::string TMyThread::FindShopPostalCode(const std::string& address) {
  // Without the service configured the column stays empty and nothing is sent.
  if (config.network.postalLookupRoot.empty()) return {};
  const std::optional<std::string> query = PostalQueryText(address);
  if (!query) return {};
  // The query is converted from CP932 to UTF-8, then URL-encoded.
  const std::string url = endpoints::PostalLookupUrl(config.network.postalLookupRoot,
                                                     Unicommon::UrlEncode(cp932::ToUtf8(*query)));
  const std::vector<std::string> lines = GetAndRead(url, kPostalPauseMs);
  if (lines.empty()) return {};
  // Only the answer's first line is read.
  return PostalCodeFromAnswer(lines.front());
}

}  // namespace zlv
