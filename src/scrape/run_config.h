// What a run is given when it starts: where it works, where it writes, how it reaches the
// web services, and the snapshot of the selection.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "scrape/output_format.h"
#include "scrape/run_counts.h"
#include "scrape/run_host.h"

namespace zlv {

class CsvFile;

// Where an interrupted run stood, for the run that continues it.
struct ResumePoint {
  std::optional<RunPosition> after;  // the last pair it finished; none: start at the first
  std::vector<std::string> listingsRead;
  RunCounts counts;
  std::vector<std::string> shopsWithoutDetails;  // written, kept out of the history
};

struct RunConfig {
  std::filesystem::path programFolder;  // holds db/
  std::filesystem::path outFile;        // the CSV file, created (truncated) by the run
  NetworkSettings network;
  RunSelection selection;
  // Set when the run continues an interrupted one: the file is continued after its last whole
  // record, the walk starts after the position reached.
  std::optional<ResumePoint> resume;
  // The output file opened (and checked) by the run's start or resume; without it the worker
  // creates outFile itself.
  std::shared_ptr<CsvFile> output;
  OutputFormat format = OutputFormat::kCsv;
  // A workbook run: the workbook the user asked for, written from outFile (the run's journal)
  // at every end of the run.
  std::optional<std::filesystem::path> workbook;
  // The workbook as the run last wrote it (none before it wrote one), and whether a start ended
  // before putting its first one in place: the workbook is put only onto that file.
  std::optional<FileStamp> workbookStamp;
  bool workbookPlacementPending = false;
};

// The file the user asked for: the workbook, or the CSV file itself.
inline const std::filesystem::path& UserOutputFile(const RunConfig& config) {
  return config.workbook ? *config.workbook : config.outFile;
}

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

// Why a run cannot start with these settings (UTF-8, for the user); empty when it can. Besides
// the settings it tries the certificate file and writes to db/.
std::string RunSettingsProblem(const std::filesystem::path& programFolder,
                               const NetworkSettings& network);

// RunSettingsProblem, then the output file (given, not one of the folder's own files).
std::string CheckRunConfig(const RunConfig& config);

}  // namespace zlv
