// One shop of the simulated portal, with everything its listing block and detail page show.
// Texts are UTF-8 as the pages carry them (entities included).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zlv::sim {

struct Icon {
  std::string file;  // image file name, "icon-….svg"
  std::string alt;   // alt attribute value as written
};

struct DetailItem {
  std::string heading;
  std::vector<std::string> lines;  // markup of the item's body, one line each
};

struct Shop {
  std::string id;
  std::size_t city = 0;
  int k = 0;
  std::vector<int> genres;  // genre indexes; the first is the shop's own genre

  // Listing block
  std::string listingName;
  std::string status;  // status badge word, empty for none
  std::vector<Icon> icons;
  std::vector<std::string> spans;  // meta spans in page order (rating, reviews, time, order)

  // Detail page
  std::string name;          // menu link text, empty for no menu link
  std::string genreText;     // current-page genre tab text, empty for no tab
  bool detailCrumb = false;  // a current-page breadcrumb reading 店舗詳細
  std::string intro;         // introduction paragraph, empty for none
  std::vector<DetailItem> items;
  std::size_t addressRow = 0;  // post row of the town the shop stands in
};

class World;
Shop BuildShop(const World& world, std::size_t city, int k);
// The genres of a shop alone, cheaper than the whole shop.
std::vector<int> ShopGenres(const World& world, std::size_t city, int k);

}  // namespace zlv::sim
