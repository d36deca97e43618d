// compare_pages: the C++ side of the comparison with BeautifulSoup (bench/compare/run.sh).
#pragma once

#include <filesystem>

namespace zlv::compare {

// Writes the simulator's pages into dir (listing-*.html, detail-*.html).
int SavePages(const std::filesystem::path& db, const std::filesystem::path& dir);

// Reads every page of dir the way the run does, repeat times, prints the throughput per kind
// and writes what it extracted to results (UTF-8, one tab-separated row per value).
int ParsePages(const std::filesystem::path& dir, const std::filesystem::path& results, int repeat);

}  // namespace zlv::compare
