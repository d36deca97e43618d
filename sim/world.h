// The simulated outside world, derived from the reference data and a seed: the town of every
// postal code row, the delivery addresses the portal knows for a postal code, the shops of
// every city and which of them each listing shows. Pages are rendered from here, and the
// ground truth is stated from here without reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/reference_data.h"
#include "sim/shop_model.h"

namespace zlv::sim {

struct DeliveryArea {
  std::string areaCode;  // listing path without genre
  std::string subArea;   // UTF-8 as the portal writes it ("１丁目", "丁目無し")
};

struct AddressAnswer {
  bool failure = false;
  std::string region;  // prefecture + city + town, UTF-8
  std::vector<DeliveryArea> areas;
};

struct AreaRef {
  std::size_t row = 0;  // first post row of the postal code
  int index = 0;        // position in the answer
};

struct ListingModel {
  std::vector<int> shops;  // pool indexes of the city, in page order
  int statedCount = 0;     // the count paragraph
  int adPosition = -1;     // an article without a shop before this position, or -1
};

class World {
 public:
  World(const ReferenceData& data, std::uint64_t seed);

  const ReferenceData& data() const { return data_; }
  std::uint64_t seed() const { return seed_; }

  const std::string& Town(std::size_t row) const { return towns_[row]; }
  // Prefecture, city and town of a row, written together (UTF-8).
  std::string FullTown(std::size_t row) const;

  // nullopt for a postal code the portal does not know (it answers "failure" then too).
  std::optional<AddressAnswer> Answer(std::string_view postNum) const;
  std::optional<AreaRef> ParseAreaCode(std::string_view areaCode) const;
  // Genre index -1 for all genres.
  ListingModel Listing(const AreaRef& area, int genre) const;

  int PoolSize(std::size_t city) const;
  std::string ShopId(std::size_t city, int k) const;
  std::optional<std::pair<std::size_t, int>> ParseShopId(std::string_view id) const;
  Shop MakeShop(std::size_t city, int k) const;

  // The address-to-postal-code service: the row of the town written as prefecture + city +
  // town (UTF-8), if there is one.
  std::optional<std::size_t> RowOfTown(std::string_view fullTown) const;
  // Towns whose answer the service spreads over several lines (so the code is not on the
  // first one).
  bool LookupAnswerIsMultiline(std::size_t row) const;

 private:
  const ReferenceData& data_;
  std::uint64_t seed_;
  std::vector<std::string> towns_;
  std::map<std::string, std::size_t, std::less<>> rowByTown_;
};

}  // namespace zlv::sim
