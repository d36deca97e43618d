// Parse throughput of realistic pages, in bytes of page HTML (UTF-8) per second: the lines
// converted to CP932, cut into pieces and read for every column the run takes from them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "common/cp932.h"
#include "common/response_file.h"
#include "portal/address_answer.h"
#include "portal/detail_page.h"
#include "portal/listing_page.h"
#include "sim_pages.h"

namespace zlv::bench {
namespace {

// Writes the page to a temporary file and reads it back with LoadLines, so the benchmarks start
// from lines exactly as the run loads them; this happens once, outside the timed loops.
std::vector<std::string> Lines(const std::string& page) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zlv_parse_bench";
  std::ofstream(file, std::ios::binary) << page;
  std::vector<std::string> lines;
  LoadLines(file, lines);
  std::filesystem::remove(file);
  return lines;
}

// Reads every shop block the walk reports; DoNotOptimize keeps the fields and the ID from being
// discarded.
void ReadListing(const std::vector<std::string>& lines) {
  const PagePieces pieces(lines);
  const int shopCount = ParseShopCount(pieces);
  int shopIndex = 0;
  WalkListingShops(pieces, shopCount, shopIndex, nullptr,
                   [&](const std::string& shopId, std::size_t k) {
                     CsvFields fields = ReadShopBlock(pieces, k);
                     benchmark::DoNotOptimize(fields);
                     benchmark::DoNotOptimize(shopId);
                   });
}

// Parses the detail page with a callback that returns an empty string for any argument, then
// appends a genre label to the genre column, as the run adds one.
void ReadDetail(const std::vector<std::string>& lines) {
  CsvFields fields;
  ParseDetailPage(PagePieces(lines), fields, [](const std::string&) { return std::string(); });
  AppendGenreLabel(fields[zlv::CsvColumn::kGenre], Sjis("洋食"));
  benchmark::DoNotOptimize(fields);
}

void BM_ListingPage(benchmark::State& state) {
  // Loading happens once here, so each iteration times the conversion, the cut into pieces and the
  // reading of every block.
  const std::vector<std::string> lines = Lines(Pages().listing);
  for (auto _ : state) ReadListing(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Pages().listing.size()));
  state.counters["page_KB"] = static_cast<double>(Pages().listing.size()) / 1024;
}
BENCHMARK(BM_ListingPage);

void BM_DetailPage(benchmark::State& state) {
  const std::vector<std::string> lines = Lines(Pages().detail);
  for (auto _ : state) ReadDetail(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Pages().detail.size()));
  state.counters["page_KB"] = static_cast<double>(Pages().detail.size()) / 1024;
}
BENCHMARK(BM_DetailPage);

// The same with the response file read back from disk first, as the run does.
void BM_ListingPageFromFile(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zlv_listing_bench";
  std::ofstream(file, std::ios::binary) << Pages().listing;
  std::vector<std::string> lines;
  for (auto _ : state) {
    // Each iteration reads the file again, so the gap to BM_ListingPage is the cost of loading.
    LoadLines(file, lines);
    ReadListing(lines);
  }
  // The temporary file is removed only after the loop, since every iteration reads it.
  std::filesystem::remove(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Pages().listing.size()));
}
BENCHMARK(BM_ListingPageFromFile);

// The share of the conversion and the cut into pieces alone.
void BM_ListingPiecesOnly(benchmark::State& state) {
  const std::vector<std::string> lines = Lines(Pages().listing);
  // Comparing this rate with BM_ListingPage's splits the parse time between the pieces step and
  // the block reads.
  for (auto _ : state) benchmark::DoNotOptimize(PagePieces(lines));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Pages().listing.size()));
}
BENCHMARK(BM_ListingPiecesOnly);

void BM_AddressAnswer(benchmark::State& state) {
  const std::string& answer = Pages().answer;
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseAddressAnswer(cp932::FromUtf8(cp932::Trim(answer))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_AddressAnswer);

}  // namespace
}  // namespace zlv::bench
