// Rows of the reference tables as the run and the postal rebuild walk them.
#pragma once

#include <string>

namespace zlv {

// A postal code to walk, with the names of its prefecture and city.
struct TargetRow {
  std::string areaName;  // CP932
  std::string cityName;  // CP932
  std::string postNum;
};

struct CityRow {
  int areaKey = 0;
  int cityKey = 0;
  std::string areaName;  // CP932
  std::string cityName;  // CP932
};

}  // namespace zlv
