// What a run is given when it starts: where it works, its output, how it reaches the web
// services, and the snapshot of the selection.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "output/run_output.h"
#include "run/run_counts.h"
#include "run/run_host.h"

namespace zlv {

// Where an interrupted run stood, for the run that continues it.
struct ResumePoint {
  std::optional<RunPosition> after;  // the last pair it finished; none: start at the first
  std::vector<std::string> listingsRead;
  RunCounts counts;
  std::vector<std::string> shopsWithoutDetails;  // written, kept out of the history
};

struct RunConfig {
  std::filesystem::path programFolder;  // holds db/
  NetworkSettings network;
  RunSelection selection;
  // Set when the run continues an interrupted one: the output is continued after its last
  // whole record, the walk starts after the position reached.
  std::optional<ResumePoint> resume;
  // Made (or continued) and checked by the run's start or resume; the user's file is its.
  std::shared_ptr<RunOutput> output;
};

// Pages in a row that give nothing readable (a listing stating shops without any, a detail page
// without a 店舗名) before a run stops: the portal's pages have changed shape.
inline constexpr int kUnreadablePagesInARow = 10;

// The fixed pauses after each kind of request, before PauseScale applies.
inline constexpr int kAddressPauseMs = 800;
inline constexpr int kListingPauseMs = 800;
inline constexpr int kDetailPauseMs = 1000;
inline constexpr int kPostalPauseMs = 300;

// A pause of baseMs scaled by PauseScale percent.
inline long long ScaledPauseMs(int baseMs, int pauseScale) {
  return static_cast<long long>(baseMs) * (pauseScale < 0 ? 0 : pauseScale) / 100;
}

// The response scratch file of a run: db/tmp.dat under the program folder.
std::filesystem::path ScratchFile(const std::filesystem::path& programFolder);

// Why a run cannot start with these settings (for the user); empty when it can. Besides
// the settings it tries the certificate file and writes to db/.
std::string RunSettingsProblem(const std::filesystem::path& programFolder,
                               const NetworkSettings& network);

}  // namespace zlv
