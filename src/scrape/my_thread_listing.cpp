// The listing page of one delivery address (and genre), and the de-duplication of its shops.
#include "common/endpoints.h"
#include "scrape/listing_page.h"
#include "scrape/my_thread.h"
#include "scrape/status_line.h"

namespace zlv {

void TMyThread::ScrapeShopList(const std::string& listingPath, const std::string& statusText,
                               const std::string& genreLabel) {
  const PagePieces pieces(
      GetAndRead(endpoints::ListingUrl(config.network.portalRoot, listingPath), kListingPauseMs));
  // Only this one page of the listing is read; there is no paging.
  const int shopCount = ParseShopCount(pieces, &terminated);
  int shopIndex = 0;
  if (Terminated() || shopCount < 1) {
    ShowShopProgress(statusText, shopIndex, shopCount);
    return;
  }
  WalkListingShops(pieces, shopCount, shopIndex, &terminated,
                   [&](const std::string& shopId, std::size_t k) {
                     ShowShopProgress(statusText, shopIndex, shopCount);
                     if (CheckShopKnown(shopId)) return;
                     ScrapeShopDetail(shopId, genreLabel,
                                      ReadShopBlock(pieces, k, &terminated));
                   });
}

void TMyThread::ShowShopProgress(const std::string& statusText, int shopIndex, int shopCount) {
  host.ShowShopProgress(StatusLine(statusText, shopIndex, shopCount));
}

// The shop is recorded as written the moment it is first seen, before its detail page.
bool TMyThread::CheckShopKnown(const std::string& shopId) { return host.CheckShopKnown(shopId); }

}  // namespace zlv
