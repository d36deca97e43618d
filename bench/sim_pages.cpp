/*
 * Builds the benchmark's sample pages once, on the first call to Pages(). It loads the built
 * reference database and the simulator world with seed 7, then keeps the listing with the most
 * articles among the delivery areas of 千代田区's postal codes. It also keeps the address answer for
 * that postal code and the detail page of that listing's first shop ID.
 */
#include "sim_pages.h"

#include <filesystem>
#include <stdexcept>

#include "sim/pages.h"
#include "sim/reference_data.h"
#include "sim/world.h"

namespace zlv::bench {
namespace {

std::size_t CountArticles(const std::string& page) {
  std::size_t n = 0;
  for (std::size_t at = page.find("<article"); at != std::string::npos;
       at = page.find("<article", at + 1))
    ++n;
  return n;
}

}  // namespace

const SamplePages& Pages() {
  static const SamplePages pages = [] {
    const std::filesystem::path db =
        std::filesystem::path(ZLV_BUILD_DIR) / "share/zelvino/zlv_data.db";
    static const sim::ReferenceData data = sim::ReferenceData::Load(db);
    const sim::World world(data, 7);
    SamplePages best;
    std::size_t bestArticles = 0;
    const std::size_t ward = *data.FindCityByName(13, "千代田区");
    for (std::size_t row : data.cities()[ward].rows) {
      const std::optional<sim::AddressAnswer> answer = world.Answer(data.posts()[row].postNum);
      if (!answer) continue;
      for (const sim::DeliveryArea& area : answer->areas) {
        const std::optional<std::string> listing = sim::ListingPage(world, area.areaCode);
        // The strict comparison keeps the first of tied listings and never picks one without
        // articles; when none has any, the listing stays empty and the marker lookup below throws.
        if (!listing || CountArticles(*listing) <= bestArticles) continue;
        bestArticles = CountArticles(*listing);
        best.listing = *listing;
        best.answer = sim::AddressAnswerJson(world, "&zip=" + data.posts()[row].postNum);
      }
    }
    const std::size_t id = best.listing.find("data-shop-id=\"");
    if (id == std::string::npos) throw std::runtime_error("no listing with shops found");
    // 14 is the length of the data-shop-id=" marker, so start is the first character of the ID.
    const std::size_t start = id + 14;
    best.detail =
        *sim::DetailPage(world, best.listing.substr(start, best.listing.find('"', start) - start));
    return best;
  }();
  return pages;
}

}  // namespace zlv::bench
