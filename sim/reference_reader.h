// The system's reading rules for listing and detail pages, applied to the simulator's own
// pages to derive the ground truth. Texts out are CP932, as the system holds them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::sim {

using Columns = std::array<std::string, 20>;

// Lines trimmed, converted to CP932, joined and cut at every ">" (empty pieces dropped).
std::vector<std::string> PagePieces(std::string_view utf8Page);

struct ListedShop {
  std::string id;
  Columns columns;  // 1 店舗名, 2 店舗状況, 7 最低注文条件, 17 店舗評価, 18 備考
};

struct ListingRead {
  int count = 0;                  // the stated number of shops (0 when absent)
  std::vector<ListedShop> shops;  // every article with a shop ID, in page order
};
ListingRead ReadListingPage(std::string_view utf8Page);

struct DetailRead {
  std::array<std::optional<std::string>, 20> columns;  // set only where the page gives one
};
// completePrefecture maps the trimmed 住所 value to the prefecture to put in front ("" none).
DetailRead ReadDetailPage(std::string_view utf8Page,
                          const std::function<std::string(const std::string&)>& completePrefecture);

}  // namespace zlv::sim
