// Postal code to delivery addresses: the address API, and one listing per new address.
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "scrape/address_answer.h"
#include "scrape/genre_codes.h"
#include "scrape/my_thread.h"

namespace zlv {
namespace {

const std::string kSeparator = " - ";

std::string ListingPath(const std::string& areaCode, int genre) {
  return genre == kAllGenres ? areaCode : areaCode + "/" + GetGenreCode(genre);
}

}  // namespace

void TMyThread::ResolvePostalCode(const TargetRow& target, int genre) {
  const std::vector<std::string> lines =
      PostAndRead(endpoints::AddressApiBody(target.postNum), kAddressPauseMs);
  if (lines.empty()) return;
  const AddressAnswer answer = ParseAddressAnswer(cp932::FromUtf8(cp932::Trim(lines.front())));

  // The answer's walk tests the termination request after every piece; an address or the
  // failure at piece i is reached only when no request came in before it.
  for (const DeliveryAddress& address : answer.addresses) {
    if (Terminated()) return;
    if (!requestedListings.FirstRequest(address.address, genre)) continue;
    ScrapeShopList(ListingPath(address.areaCode, genre),
                   address.address + kSeparator + GenreLabel(genre), GenreLabel(genre));
  }
  if (!answer.failed || (answer.failedItem > 0 && Terminated())) return;
  ShowShopProgress(target.areaName + target.cityName + kSeparator + GenreLabel(genre), 0, 0);
}

}  // namespace zlv
