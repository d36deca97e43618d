// Ground truth: for a selection, the records a run must write, in order, with their 20 column
// values exactly as the system derives them from the simulator's pages; and the postal codes
// the postal-code site lists for each city.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sim/reference_reader.h"
#include "sim/world.h"

namespace zlv::sim {

struct Selection {
  std::vector<int> prefectures;     // prefecture form: keys 1-47 (used when cities is empty)
  int cityPrefecture = 0;           // city form: the prefecture key
  std::vector<std::string> cities;  // city form: city names, UTF-8
  std::vector<int> genres;          // genre indexes 0-47, or just -1 for all genres
};

struct TruthOptions {
  std::string portalRoot;            // as configured, e.g. https://127.0.0.1:4433 (column 19)
  bool postalLookup = true;          // false: no postal-lookup root, column 8 stays empty
  std::set<std::string> knownShops;  // IDs kept in the output history from earlier runs
};

struct ShopRecord {
  std::string id;
  Columns columns;      // CP932 values before DecodeEntities
  Columns listingOnly;  // the record when the detail page cannot be read
};

// The target rows of the selection (indexes into posts()), in the run's order.
std::vector<std::size_t> TargetRows(const ReferenceData& data, const Selection& selection);

// Every record the run writes, in writing order (targets → genre → address → shop).
std::vector<ShopRecord> ExpectedRecords(const World& world, const Selection& selection,
                                        const TruthOptions& options);

// The whole CSV file a run writes: header and records (CP932, CR LF).
std::string ExpectedCsv(const std::vector<ShopRecord>& records);

// The postal codes the site lists for a city (T03_POST order); empty when it lists none.
std::vector<std::string> CityPostalCodes(const World& world, std::size_t city);

}  // namespace zlv::sim
