/*
 * Names the run's scratch file and checks a run's configuration before the run starts.
 */
#include "scrape/run_config.h"

#include "scrape/own_files.h"

namespace zlv {

std::filesystem::path ScratchFile(const std::filesystem::path& programFolder) {
  return programFolder / "db" / "tmp.dat";
}

// The checks run in this order: portal root, output file given, then the own-file check. The first
// problem found is returned.
std::string CheckRunConfig(const RunConfig& config) {
  if (config.network.portalRoot.empty()) {
    return "The delivery portal is not configured: set PortalRoot in [Network] of " +
           SettingsPath(config.programFolder).string() + ".";
  }
  if (config.outFile.empty()) return "No output file was given.";
  if (std::string problem = OwnFileProblem(config.programFolder, config.outFile); !problem.empty())
    return problem;
  return {};
}

}  // namespace zlv
