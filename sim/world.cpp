/*
 * Builds a repeatable model of the portal from the reference data and a seed. Each post row gets a
 * town name, each postal code an address answer with delivery areas, each area a shop listing, and
 * each city a pool of shops with numeric IDs. Every random choice comes from a Draw keyed by the
 * seed, a tag and the item's own keys. Repeated calls therefore agree, with the town tables built
 * in the constructor as the only stored state.
 */
#include "sim/world.h"

#include <algorithm>

#include "sim/rng.h"
#include "sim/towns.h"

namespace zlv::sim {
namespace {

// Each kind of draw has its own first key, so the draws for different purposes on the same code or
// area are kept apart.
enum Tag : std::uint64_t { kAnswerTag = 1, kCoverTag, kCountTag, kLookupTag, kAdTag };

constexpr int kPageSize = 60;
constexpr const char* kKanjiNumbers[] = {"一", "二", "三", "四", "五", "六"};
constexpr const char* kWideNumbers[] = {"１", "２", "３", "４", "５", "６"};

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

World::World(const ReferenceData& data, std::uint64_t seed) : data_(data), seed_(seed) {
  towns_.resize(data.posts().size());
  for (const City& city : data.cities()) {
    std::uint64_t cityHash =
        Mix(seed ^ HashText(city.name) ^ static_cast<std::uint64_t>(city.areaKey));
    // Names go by rank within the city, which keeps them distinct there; the hash mixes the seed,
    // the city name and the prefecture key.
    for (std::size_t r = 0; r < city.rows.size(); ++r) towns_[city.rows[r]] = TownName(r, cityHash);
  }
  for (std::size_t row = 0; row < towns_.size(); ++row) rowByTown_.emplace(FullTown(row), row);
}

std::string World::FullTown(std::size_t row) const {
  const PostRow& r = data_.posts()[row];
  return data_.AreaName(r.areaKey) + data_.cities()[r.city].name + towns_[row];
}

std::optional<AddressAnswer> World::Answer(std::string_view postNum) const {
  auto row = data_.FirstRowOf(postNum);
  if (!row) return std::nullopt;
  // The draw is keyed by the postal code alone, so every row with this code gets the same answer.
  Draw d(seed_, {kAnswerTag, HashText(postNum)});
  AddressAnswer answer;
  answer.region = FullTown(*row);
  if (d.Percent(7)) {
    answer.failure = true;
    return answer;
  }
  int n = d.Percent(55) ? 1 : d.Percent(70) ? 2 : 3;
  bool kanji = d.Percent(30);
  int start = d.Between(1, 4);
  bool noChome = n == 1 && d.Percent(40);
  for (int i = 0; i < n; ++i) {
    DeliveryArea area;
    // The two-digit suffix makes a nine-character code: postal code 1000001 with its second area
    // gives 100000102, which ParseAreaCode splits back.
    area.areaCode = std::string(postNum) + (i < 9 ? "0" : "") + std::to_string(i + 1);
    int chome = start + i;
    area.subArea =
        noChome ? "丁目無し"
                : std::string(kanji ? kKanjiNumbers[chome - 1] : kWideNumbers[chome - 1]) + "丁目";
    answer.areas.push_back(std::move(area));
  }
  return answer;
}

std::optional<AreaRef> World::ParseAreaCode(std::string_view areaCode) const {
  if (areaCode.size() != 9 || !AllDigits(areaCode)) return std::nullopt;
  std::string_view postNum = areaCode.substr(0, 7);
  int index = std::stoi(std::string(areaCode.substr(7))) - 1;
  auto answer = Answer(postNum);
  // The answer is drawn again, so a code whose answer failed or whose index lies past its areas
  // yields nothing.
  if (!answer || answer->failure || index < 0 || index >= static_cast<int>(answer->areas.size())) {
    return std::nullopt;
  }
  return AreaRef{*data_.FirstRowOf(postNum), index};
}

int World::PoolSize(std::size_t city) const {
  int rows = static_cast<int>(data_.cities()[city].rows.size());
  // For example, 30 rows give 15 shops, while 500 rows give 171, which is capped to 150.
  return std::clamp(5 + rows / 3, 5, 150);
}

std::string World::ShopId(std::size_t city, int k) const {
  const City& c = data_.cities()[city];
  // areaKey 13, cityKey 101 and k 4 give 13101005; k + 1 stays within three digits while the pool
  // holds at most 150.
  long long id = (static_cast<long long>(c.areaKey) * 1000 + c.cityKey) * 1000 + k + 1;
  return std::to_string(id);
}

std::optional<std::pair<std::size_t, int>> World::ParseShopId(std::string_view id) const {
  if (id.size() > 9 || !AllDigits(id)) return std::nullopt;
  long long n = std::stoll(std::string(id));
  int k = static_cast<int>(n % 1000) - 1;
  auto city = data_.FindCity(static_cast<int>(n / 1000000), static_cast<int>(n / 1000 % 1000));
  // Comparing with a rebuilt ID rejects forms that parse to the same numbers, such as one with a
  // leading zero.
  if (!city || k < 0 || k >= PoolSize(*city) || ShopId(*city, k) != id) return std::nullopt;
  return std::make_pair(*city, k);
}

Shop World::MakeShop(std::size_t city, int k) const { return BuildShop(*this, city, k); }

ListingModel World::Listing(const AreaRef& area, int genre) const {
  const PostRow& row = data_.posts()[area.row];
  std::uint64_t postHash = HashText(row.postNum);
  std::vector<std::pair<std::uint64_t, int>> ranked;
  for (int k = 0; k < PoolSize(row.city); ++k) {
    Draw cover(seed_, {kCoverTag, postHash, static_cast<std::uint64_t>(area.index),
                       static_cast<std::uint64_t>(k)});
    if (!cover.Percent(45)) continue;
    if (genre >= 0) {
      std::vector<int> genres = ShopGenres(*this, row.city, k);
      if (std::find(genres.begin(), genres.end(), genre) == genres.end()) continue;
    }
    ranked.emplace_back(cover.Next(), k);
  }
  // Sorting by the drawn score, then by k, sets the page order; only the first 60 are shown, while
  // statedCount starts from every shop that passed.
  std::sort(ranked.begin(), ranked.end());
  ListingModel listing;
  for (const auto& [score, k] : ranked) {
    if (static_cast<int>(listing.shops.size()) == kPageSize) break;
    listing.shops.push_back(k);
  }
  int shown = static_cast<int>(listing.shops.size());
  Draw d(seed_, {kCountTag, postHash, static_cast<std::uint64_t>(area.index),
                 static_cast<std::uint64_t>(genre + 1)});
  int roll = d.Below(100);
  listing.statedCount = static_cast<int>(ranked.size());
  // A roll below 5 states 0; below 11 with three or more shown, fewer than shown; below 19, more
  // than passed; any other roll keeps the true count. With fewer than three shown, rolls 5 to 10
  // fall to the overstated case.
  if (shown > 0 && roll < 5) {
    listing.statedCount = 0;  // "no shop here", with shops of nearby areas shown below
  } else if (shown >= 3 && roll < 11) {
    listing.statedCount = d.Between(1, shown - 1);
  } else if (shown > 0 && roll < 19) {
    listing.statedCount = static_cast<int>(ranked.size()) +
                          (d.Percent(50) ? d.Between(1000, 4000) : d.Between(1, 200));
  }
  // This draw is not keyed by genre, so an area's ad draw is the same in every genre listing.
  Draw ad(seed_, {kAdTag, postHash, static_cast<std::uint64_t>(area.index)});
  if (shown > 0 && ad.Percent(25)) listing.adPosition = ad.Below(shown);
  return listing;
}

std::optional<std::size_t> World::RowOfTown(std::string_view fullTown) const {
  auto it = rowByTown_.find(fullTown);
  if (it == rowByTown_.end()) return std::nullopt;
  return it->second;
}

bool World::LookupAnswerIsMultiline(std::size_t row) const {
  return Draw(seed_, {kLookupTag, static_cast<std::uint64_t>(row)}).Percent(5);
}

}  // namespace zlv::sim
