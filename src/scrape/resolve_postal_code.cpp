// Postal code to delivery addresses: the address API, and one listing per new address.
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "scrape/address_answer.h"
#include "scrape/genre_codes.h"
#include "scrape/my_thread.h"

namespace zlv {

void TMyThread::ResolvePostalCode(const std::string& postalCode, const std::string& areaCityName,
                                  int genre) {
  static const std::string kSeparator = " - ";
  const std::vector<std::string> lines =
      PostAndRead(endpoints::AddressApiBody(postalCode), kAddressPauseMs);
  if (lines.empty()) return;
  const AddressAnswer answer = ParseAddressAnswer(cp932::FromUtf8(cp932::Trim(lines.front())));

  // The answer's walk tests the termination request after every piece; an address or the
  // failure at piece i is reached only when no request came in before it.
  for (const DeliveryAddress& address : answer.addresses) {
    if (Terminated()) return;
    if (!requestedListings.FirstRequest(address.address, genre)) continue;
    statusText = address.address + kSeparator + GenreLabel(genre);
    const std::string listingPath =
        genre == kAllGenres ? address.areaCode : address.areaCode + "/" + GetGenreCode(genre);
    ScrapeShopList(listingPath);
  }
  if (!answer.failed || (answer.failedItem > 0 && Terminated())) return;
  shopCount = 0;
  shopIndex = 0;
  statusText = areaCityName + kSeparator + GenreLabel(genre);
  ShowShopProgress();
}

}  // namespace zlv
