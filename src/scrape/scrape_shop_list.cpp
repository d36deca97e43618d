// The listing page of one delivery address (and genre), and the de-duplication of its shops.
#include "common/endpoints.h"
#include "scrape/listing_page.h"
#include "scrape/my_thread.h"
#include "scrape/status_line.h"

namespace zlv {

void TMyThread::ScrapeShopList(const std::string& listingPath) {
  shopCount = 0;
  shopIndex = 0;
  const PagePieces pieces(
      GetAndRead(endpoints::ListingUrl(config.network.portalRoot, listingPath), kListingPauseMs));
  // Only this one page of the listing is read; there is no paging.
  shopCount = ParseShopCount(pieces, &terminated);
  if (Terminated() || shopCount < 1) {
    ShowShopProgress();
    return;
  }
  WalkListingShops(pieces, shopCount, shopIndex, &terminated,
                   [this, &pieces](const std::string& shopId, std::size_t k) {
                     ShowShopProgress();
                     shopKnown = false;
                     syncText = shopId;
                     CheckShopKnown();
                     if (shopKnown) return;
                     csvFields = {};
                     ReadShopBlock(pieces, k, csvFields, &terminated);
                     ScrapeShopDetail(shopId);
                   });
}

void TMyThread::ShowShopProgress() {
  host.ShowShopProgress(StatusLine(statusText, shopIndex, shopCount));
}

// The shop is recorded as written the moment it is first seen, before its detail page.
void TMyThread::CheckShopKnown() { shopKnown = host.CheckShopKnown(syncText); }

}  // namespace zlv
