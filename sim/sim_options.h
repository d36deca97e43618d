// The command line of zlv-sim (README): serving, or printing ground truth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/truth.h"

namespace zlv::sim {

enum class Mode { kServe, kTruth, kPostalCodes };

struct SimOptions {
  Mode mode = Mode::kServe;
  std::filesystem::path dir;
  int port = 0;
  std::filesystem::path db;  // empty: the program folder's db/zlv_data.db
  std::uint64_t seed = 1;
  std::string faults;
  std::filesystem::path timing;  // --timing FILE: each request's times (empty: none)
  // Truth
  Selection selection;
  std::string root;
  std::filesystem::path knownFile;
  bool postalLookup = true;
  bool utf8 = false;   // the truth of the UTF-8 formats (the page's own text)
  int postalPref = 0;  // --postal-codes: one prefecture, 0 for all
};

// Throws std::invalid_argument with a message naming the bad argument.
SimOptions ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace zlv::sim
