// The prefecture the system puts in front of a shop's address that begins with its city (CP932
// text), so that the model writes a city first only where that completion names the shop's
// own prefecture.
#pragma once

#include <string>
#include <string_view>

#include "sim/reference_data.h"

namespace zlv::sim {

struct PrefectureCompletion {
  std::string prefecture;  // CP932; empty when nothing is put in front
  bool ambiguous = false;  // the city part matches cities of more than one prefecture
};
PrefectureCompletion CompletePrefecture(const ReferenceData& data, std::string_view address);

}  // namespace zlv::sim
