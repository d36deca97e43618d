// compare_pages parse: the run's own reading of the saved pages (response file loaded as
// lines, converted to CP932, cut into pieces, every column the run takes read), timed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "common/response_file.h"
#include "compare_pages.h"
#include "portal/detail_page.h"
#include "portal/listing_page.h"

namespace zlv::compare {
namespace {

namespace fs = std::filesystem;

// count is the shop count parsed from a listing; shops gets one entry per shop the walk reports,
// in walk order; detail is filled only for a detail page.
struct Extracted {
  int count = 0;
  std::vector<std::pair<std::string, CsvFields>> shops;  // listing: ID and block columns
  CsvFields detail;                                      // detail: the page's columns
};

// Loads the file as the run loads its response file and cuts it into pieces. A detail page is
// parsed with a callback that returns an empty string for any argument; a listing is walked shop
// by shop, with each block read at piece index k.
Extracted Read(const fs::path& file, bool listing) {
  std::vector<std::string> lines;
  LoadLines(file, lines);
  const PagePieces pieces(lines);
  Extracted out;
  if (!listing) {
    ParseDetailPage(pieces, out.detail, [](const std::string&) { return std::string(); });
    return out;
  }
  out.count = ParseShopCount(pieces);
  int shopIndex = 0;
  // A count of zero or below returns with no shops, and the walk is never called.
  if (out.count < 1) return out;
  WalkListingShops(pieces, out.count, shopIndex, nullptr, [&](const std::string& id, size_t k) {
    CsvFields fields = ReadShopBlock(pieces, k);
    out.shops.emplace_back(id, std::move(fields));
  });
  return out;
}

// Values held in CP932 go back to UTF-8 for the results file. A listing gives a count row, then
// one five-column row per shop; a detail page gives one row per non-empty column, so an empty
// column and an absent one look alike.
void WriteResults(std::ofstream& out, const std::string& name, const Extracted& e, bool listing) {
  const auto utf8 = [](const std::string& text) { return cp932::ToUtf8(text); };
  if (listing) {
    out << "listing\t" << name << "\tcount\t" << e.count << "\n";
    for (const auto& [id, f] : e.shops) {
      out << "listing\t" << name << "\tshop\t" << id << "\t" << utf8(f[CsvColumn::kShopName])
          << "\t" << utf8(f[CsvColumn::kStatus]) << "\t" << utf8(f[CsvColumn::kMinimumOrder])
          << "\t" << utf8(f[CsvColumn::kRating]) << "\t" << utf8(f[CsvColumn::kRemarks]) << "\n";
    }
    return;
  }
  for (int column : {1, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}) {
    const std::string& value = e.detail[static_cast<CsvColumn>(column)];
    if (!value.empty()) out << "detail\t" << name << "\t" << column << "\t" << utf8(value) << "\n";
  }
}

}  // namespace

// The kind is the file name up to its first '-', or the whole name when it has none, and the map
// visits kinds alphabetically. For example, 2,000,000 bytes, repeat 10 and 4 s print 2e6 × 10 /
// 1e6 / 4 = 5.0 MB/s.
int ParsePages(const fs::path& dir, const fs::path& results, int repeat) {
  std::map<std::string, std::vector<fs::path>> files;  // by kind
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    files[name.substr(0, name.find('-'))].push_back(entry.path());
  }
  std::ofstream out(results, std::ios::binary);
  for (auto& [kind, paths] : files) {
    // Directory order is unspecified, so sorting keeps the results file in the same order from run
    // to run.
    std::sort(paths.begin(), paths.end());
    const bool listing = kind == "listing";
    std::uintmax_t bytes = 0;
    for (const fs::path& p : paths) {
      bytes += fs::file_size(p);
      WriteResults(out, p.filename().string(), Read(p, listing), listing);
    }
    // The volatile sink keeps the timed reads from being dropped; detail reads add zero because
    // their shops stay empty.
    volatile std::size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
      for (const fs::path& p : paths) sink = sink + Read(p, listing).shops.size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("ours\t%s\t%zu pages\t%.1f MB\t%.1f MB/s\n", kind.c_str(), paths.size(),
                static_cast<double>(bytes) / 1e6,
                static_cast<double>(bytes) * repeat / 1e6 / seconds);
  }
  return 0;
}

}  // namespace zlv::compare
