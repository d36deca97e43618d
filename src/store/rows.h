// Rows of the reference tables as the run and the postal rebuild walk them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zlv {

// A postal code to walk, with the names of its prefecture and city.
struct TargetRow {
  std::string areaName;  // CP932
  std::string cityName;  // CP932
  std::string postNum;
  int areaKey = 0;
  int cityKey = 0;
};

// Where a run stands: the last (postal code, genre entry) pair it finished, by the target's
// keys rather than a list index, so that it is found again in a fresh list of the same targets.
struct RunPosition {
  std::string postNum;
  int areaKey = 0;
  int cityKey = 0;
  int genre = 0;  // a genre index, or -1 for all genres at once

  bool operator==(const RunPosition&) const = default;
};

// The record of a run that has not ended normally, kept in the database so that it can be
// resumed. selection and counts are the run's own texts (JSON); the store keeps them as given.
struct RunRecord {
  std::string selection;
  std::string outFile;  // the file's path as the system spells it
  bool keepHistory = false;
  std::string startedAt;  // ISO 8601, UTC
  std::optional<RunPosition> position;  // none before the first pair is finished
  std::string counts;
  std::vector<std::string> listingsRead;  // the listing memory, in the order read
};

struct CityRow {
  int areaKey = 0;
  int cityKey = 0;
  std::string areaName;  // CP932
  std::string cityName;  // CP932
};

}  // namespace zlv
