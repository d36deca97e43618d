// Ground truth: for a selection, the records a run must write, in order, with their 20 column
// values as a person reading the portal would copy them; and the postal codes the postal-code
// site lists for each city. Everything is stated from the world model, never from its pages.
#pragma once

#include <string>
#include <vector>

#include "sim/truth_record.h"
#include "sim/world.h"

namespace zlv::sim {

struct Selection {
  std::vector<int> prefectures;     // prefecture form: keys 1-47 (used when cities is empty)
  int cityPrefecture = 0;           // city form: the prefecture key
  std::vector<std::string> cities;  // city form: city names, UTF-8
  std::vector<int> genres;          // genre indexes 0-47, or just -1 for all genres
};

// The target rows of the selection (indexes into posts()), in the run's order.
std::vector<std::size_t> TargetRows(const ReferenceData& data, const Selection& selection);

// The shops a run takes from a listing (pool indexes, page order): as many of those shown as
// the listing states, none when it states 0.
std::vector<int> TakenShops(const ListingModel& listing);

// Every record the run writes, in writing order (targets → genre → address → shop).
std::vector<ShopRecord> ExpectedRecords(const World& world, const Selection& selection,
                                        const TruthOptions& options);

// The whole CSV file a run writes: header and records (CP932, CR LF).
std::string ExpectedCsv(const std::vector<ShopRecord>& records);

// The same file as the UTF-8 formats write it: the page's own text, after a byte-order mark.
std::string ExpectedUtf8Csv(const std::vector<ShopRecord>& records);

// The postal codes the site lists for a city (T03_POST order); empty when it lists none.
std::vector<std::string> CityPostalCodes(const World& world, std::size_t city);

}  // namespace zlv::sim
