// compare_pages save DIR: the simulator's listing pages for the delivery addresses of Tokyo's
// 千代田区 and 中央区 (all genres, seed 7) and the detail pages of the shops they list, written
// as the server sends them (UTF-8), up to kMaxPages of each kind.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "compare_pages.h"
#include "sim/pages.h"
#include "sim/reference_data.h"
#include "sim/world.h"

namespace zlv::compare {
namespace {

constexpr std::size_t kMaxPages = 40;

void Write(const std::filesystem::path& file, const std::string& page) {
  std::ofstream(file, std::ios::binary) << page;
}

std::vector<std::string> ShopIds(const std::string& listing) {
  std::vector<std::string> ids;
  const std::string marker = "data-shop-id=\"";
  for (std::size_t at = listing.find(marker); at != std::string::npos;
       at = listing.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    ids.push_back(listing.substr(start, listing.find('"', start) - start));
  }
  return ids;
}

}  // namespace

int SavePages(const std::filesystem::path& db, const std::filesystem::path& dir) {
  const sim::ReferenceData data = sim::ReferenceData::Load(db);
  const sim::World world(data, 7);
  std::filesystem::create_directories(dir);
  std::set<std::string> listings, shops;
  for (const char* ward : {"千代田区", "中央区"}) {
    for (std::size_t row : data.cities()[*data.FindCityByName(13, ward)].rows) {
      const std::optional<sim::AddressAnswer> answer = world.Answer(data.posts()[row].postNum);
      if (!answer || answer->failure) continue;
      for (const sim::DeliveryArea& area : answer->areas) {
        if (listings.size() >= kMaxPages || !listings.insert(area.areaCode).second) continue;
        const std::optional<std::string> page = sim::ListingPage(world, area.areaCode);
        if (!page) continue;
        Write(dir / ("listing-" + area.areaCode + ".html"), *page);
        for (const std::string& id : ShopIds(*page)) {
          if (shops.size() >= kMaxPages || !shops.insert(id).second) continue;
          Write(dir / ("detail-" + id + ".html"), *sim::DetailPage(world, id));
        }
      }
    }
  }
  return 0;
}

}  // namespace zlv::compare
