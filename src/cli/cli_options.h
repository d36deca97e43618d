// The command line of zelvino-cli, parsed and checked for form (values the database must
// confirm, such as city names, are checked by the command).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/output_format.h"

namespace zlv::cli {

// Bad usage; the message names the offending argument.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunOptions {
  std::optional<std::string> home;
  std::vector<int> prefectureKeys;     // --prefs, sorted, no duplicates
  int cityPrefecture = 0;              // --pref K (with --cities); 0 when --prefs was given
  std::vector<std::string> cityNames;  // UTF-8, as given
  bool allGenres = false;
  std::vector<int> genres;  // --genres, sorted, no duplicates
  bool keepHistory = false;
  std::string outFile;
  OutputFormat format = OutputFormat::kCsv;  // --format, else what the --out name implies
  bool resume = false;                       // --resume: continue the folder's interrupted run
  bool discard = false;                      // --discard: drop the folder's interrupted run
  std::optional<std::string> report;         // --report FILE: the run's counts as JSON
};

struct AreasOptions {
  std::optional<std::string> home;
  int prefecture = 0;  // 0: list the prefectures
};

struct RebuildOptions {
  std::optional<std::string> home;
  bool supplement = false;  // the six-city supplement instead of the full rebuild
};

struct UpdateDataOptions {
  std::optional<std::string> home;
  std::optional<std::string> from;  // none: the database installed with the program
  bool allowOlder = false;          // --allow-older: an older data version is taken too
};

struct RecoverDataOptions {
  std::optional<std::string> home;
};

RunOptions ParseRunOptions(const std::vector<std::string>& args);
AreasOptions ParseAreasOptions(const std::vector<std::string>& args);
RebuildOptions ParseRebuildOptions(const std::vector<std::string>& args);
UpdateDataOptions ParseUpdateDataOptions(const std::vector<std::string>& args);
RecoverDataOptions ParseRecoverDataOptions(const std::vector<std::string>& args);

const char* UsageText();

}  // namespace zlv::cli
