// One shop's record as a person reading the portal would copy it, stated from the shop's
// model (sim/shop_model.h) alone: no page is rendered or read.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "sim/shop_model.h"
#include "sim/truth_csv.h"

namespace zlv::sim {

class World;

struct TruthOptions {
  std::string portalRoot;            // as configured, e.g. https://127.0.0.1:4433 (column 19)
  bool postalLookup = true;          // false: no postal-lookup root, column 8 stays empty
  std::set<std::string> knownShops;  // IDs kept in the output history from earlier runs
};

struct ShopRecord {
  std::string id;
  Columns columns;      // CP932 values before DecodeEntities
  Columns listingOnly;  // the record when the detail page cannot be read
  // The same in UTF-8 as the pages carry them (entities included), for the formats that keep
  // the page's own text.
  Columns text;
  Columns listingOnlyText;
};

// genreLabel: the genre name of the listing the shop was found in, or 全ジャンル (UTF-8).
ShopRecord RecordOf(const World& world, const Shop& shop, std::string_view genreLabel,
                    const TruthOptions& options);

}  // namespace zlv::sim
