/*
 * Derives the expected output of a run from the world model alone. It picks the target post rows
 * of a selection, takes each row's address answer, each genre and each delivery area, and turns
 * the shops a run would take from each listing into records through RecordOf. Listings are read
 * once per path and shops written once per ID, counting the IDs in options.knownShops as already
 * written. A shop's record therefore carries the genre label of the first listing it appears in.
 */
#include "sim/truth.h"

#include <algorithm>
#include <set>

#include "common/reference_lists.h"

namespace zlv::sim {

std::vector<std::size_t> TargetRows(const ReferenceData& data, const Selection& selection) {
  std::vector<std::size_t> rows;
  const auto& posts = data.posts();
  for (std::size_t i = 0; i < posts.size(); ++i) {
    const PostRow& r = posts[i];
    // Rows with a nonzero addressCheck are never targets, in either form.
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
  // The prefecture form goes prefecture by prefecture in ascending key order, and stable_sort
  // keeps posts() order within each prefecture; the city form keeps posts() order as it is.
  if (selection.cities.empty()) {
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      return posts[a].areaKey < posts[b].areaKey;
    });
  }
  return rows;
}

std::vector<int> TakenShops(const ListingModel& listing) {
  // A negative stated count counts as 0, and a count above what the page shows is capped: stated
  // 3000 with 60 shown takes all 60.
  const std::size_t take = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(listing.statedCount, 0)), listing.shops.size());
  return {listing.shops.begin(), listing.shops.begin() + static_cast<std::ptrdiff_t>(take)};
}

std::vector<ShopRecord> ExpectedRecords(const World& world, const Selection& selection,
                                        const TruthOptions& options) {
  std::vector<int> genres = selection.genres;
  std::sort(genres.begin(), genres.end());
  genres.erase(std::unique(genres.begin(), genres.end()), genres.end());
  // After sorting, any -1 comes first, so a list holding -1 together with other genres also
  // collapses to all genres.
  if (genres.empty() || genres.front() < 0) genres = {-1};

  std::set<std::string> read;  // listings by path: read once each; in a run without faults
                               // every listing request is answered
  std::set<std::string> seen = options.knownShops;
  std::vector<ShopRecord> records;
  for (std::size_t row : TargetRows(world.data(), selection)) {
    const std::string& postNum = world.data().posts()[row].postNum;
    std::optional<AddressAnswer> answer = world.Answer(postNum);
    if (!answer || answer->failure) continue;
    for (int genre : genres) {
      const std::string label =
          genre < 0 ? "全ジャンル" : std::string(kGenres[static_cast<std::size_t>(genre)].name);
      for (const DeliveryArea& area : answer->areas) {
        std::string path = area.areaCode;
        if (genre >= 0) path += "/" + std::string(kGenres[static_cast<std::size_t>(genre)].code);
        // Rows sharing a postal code get the same answer and area codes, so their listings are
        // skipped after the first.
        if (!read.insert(path).second) continue;
        const std::optional<AreaRef> listed = world.ParseAreaCode(area.areaCode);
        if (!listed) continue;
        const std::size_t city = world.data().posts()[listed->row].city;
        for (int k : TakenShops(world.Listing(*listed, genre))) {
          if (!seen.insert(world.ShopId(city, k)).second) continue;
          records.push_back(RecordOf(world, world.MakeShop(city, k), label, options));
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

std::string ExpectedUtf8Csv(const std::vector<ShopRecord>& records) {
  std::string csv = Utf8CsvHeaderLine();
  for (const ShopRecord& r : records) csv += Utf8CsvRecordLine(r.text);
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
