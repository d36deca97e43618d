// Realistic pages for the parse benchmark: the simulator's own listing and detail pages,
// generated in memory from the built reference database.
#pragma once

#include <string>

namespace zlv::bench {

struct SamplePages {
  std::string listing;  // the listing with the most articles among a Tokyo ward's addresses
  std::string detail;   // the detail page of its first shop
  std::string answer;   // the address answer of its postal code
};

const SamplePages& Pages();

}  // namespace zlv::bench
