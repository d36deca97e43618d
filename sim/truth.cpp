#include "sim/truth.h"

#include <algorithm>
#include <map>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "sim/address_rules.h"
#include "sim/pages.h"
#include "sim/truth_csv.h"

namespace zlv::sim {
namespace {

std::string PostalCodeFor(const World& world, const std::string& address) {
  std::optional<std::string> query = PostalQuery(address);
  if (!query) return "";
  std::optional<std::size_t> row = world.RowOfTown(*query);
  if (!row || world.LookupAnswerIsMultiline(*row)) return "";
  const std::string& code = world.data().posts()[*row].postNum;
  return Sjis("〒") + code.substr(0, 3) + "-" + code.substr(3);
}

ShopRecord Compose(const World& world, const ListedShop& listed, const std::string& label,
                   const TruthOptions& options) {
  ShopRecord record;
  record.id = listed.id;
  Columns cols = listed.columns;
  cols[0] = listed.id;
  cols[19] = options.portalRoot + "/shopDetail/" + listed.id;
  record.listingOnly = cols;
  record.listingOnly[4] = label;

  std::optional<std::string> page = DetailPage(world, listed.id);
  if (page) {
    DetailRead detail = ReadDetailPage(*page, [&](const std::string& value) {
      return CompletePrefecture(world.data(), value).prefecture;
    });
    for (std::size_t c = 0; c < cols.size(); ++c) {
      if (detail.columns[c]) cols[c] = *detail.columns[c];
    }
    if (!cols[9].empty() && options.postalLookup) cols[8] = PostalCodeFor(world, cols[9]);
  }
  if (cols[4].empty()) {
    cols[4] = label;
  } else if (!cp932::Contains(cols[4], label)) {
    cols[4] += Sjis("、") + label;
  }
  record.columns = cols;
  return record;
}

}  // namespace

std::vector<std::size_t> TargetRows(const ReferenceData& data, const Selection& selection) {
  std::vector<std::size_t> rows;
  const auto& posts = data.posts();
  for (std::size_t i = 0; i < posts.size(); ++i) {
    const PostRow& r = posts[i];
    if (r.addressCheck != 0) continue;
    if (selection.cities.empty()) {
      const auto& keys = selection.prefectures;
      if (std::find(keys.begin(), keys.end(), r.areaKey) != keys.end()) rows.push_back(i);
    } else if (r.areaKey == selection.cityPrefecture) {
      const std::string& name = data.cities()[r.city].name;
      if (std::find(selection.cities.begin(), selection.cities.end(), name) !=
          selection.cities.end()) {
        rows.push_back(i);
      }
    }
  }
  if (selection.cities.empty()) {
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      return posts[a].areaKey < posts[b].areaKey;
    });
  }
  return rows;
}

std::vector<ShopRecord> ExpectedRecords(const World& world, const Selection& selection,
                                        const TruthOptions& options) {
  std::vector<int> genres = selection.genres;
  std::sort(genres.begin(), genres.end());
  genres.erase(std::unique(genres.begin(), genres.end()), genres.end());
  if (genres.empty() || genres.front() < 0) genres = {-1};

  std::set<std::pair<std::string, int>> requested;
  std::set<std::string> seen = options.knownShops;
  std::vector<ShopRecord> records;
  for (std::size_t row : TargetRows(world.data(), selection)) {
    const std::string& postNum = world.data().posts()[row].postNum;
    std::optional<AddressAnswer> answer = world.Answer(postNum);
    if (!answer || answer->failure) continue;
    for (int genre : genres) {
      std::string label =
          genre < 0 ? Sjis("全ジャンル") : Sjis(kGenres[static_cast<std::size_t>(genre)].name);
      for (const DeliveryArea& area : answer->areas) {
        std::string sub = area.subArea == "丁目無し" ? "" : area.subArea;
        if (!requested.insert({answer->region + sub, genre}).second) continue;
        std::string path = area.areaCode;
        if (genre >= 0) path += "/" + std::string(kGenres[static_cast<std::size_t>(genre)].code);
        std::optional<std::string> page = ListingPage(world, path);
        if (!page) continue;
        ListingRead listing = ReadListingPage(*page);
        std::size_t take = std::min<std::size_t>(
            static_cast<std::size_t>(std::max(listing.count, 0)), listing.shops.size());
        for (std::size_t i = 0; i < take; ++i) {
          if (!seen.insert(listing.shops[i].id).second) continue;
          records.push_back(Compose(world, listing.shops[i], label, options));
        }
      }
    }
  }
  return records;
}

std::string ExpectedCsv(const std::vector<ShopRecord>& records) {
  std::string csv = CsvHeaderLine();
  for (const ShopRecord& r : records) csv += CsvRecordLine(r.columns);
  return csv;
}

std::vector<std::string> CityPostalCodes(const World& world, std::size_t city) {
  std::vector<std::string> codes;
  for (std::size_t row : world.data().cities()[city].rows) {
    codes.push_back(world.data().posts()[row].postNum);
  }
  return codes;
}

}  // namespace zlv::sim
