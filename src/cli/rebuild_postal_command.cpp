// zelvino-cli rebuild-postal: the postal table rebuild (or the six-city supplement) with
// progress on stderr and a summary line at the end.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/folder_in_use.h"
#include "cli/program_folder.h"
#include "cli/progress_display.h"
#include "common/cp932.h"
#include "common/program_files.h"
#include "common/settings.h"
#include "maintenance/postal_rebuild.h"
#include "store/store.h"

namespace zlv::cli {
namespace {

// Adapts the rebuild's host callbacks to the progress display: the range the rebuild reports
// becomes the display's total, and each city it reports advances the count and replaces the
// status.
class CliRebuildHost : public PostalRebuildHost {
 public:
  explicit CliRebuildHost(ProgressDisplay& display) : display_(display) {}
  void SetRange(int cityCount) override { display_.SetTotal(cityCount); }
  // Step is called before Status so that the status shown belongs to the city just counted. The
  // rebuild's text is CP932 and is converted to UTF-8 because the display takes UTF-8.
  void Step(const std::string& statusText) override {
    display_.Step();
    display_.Status(cp932::ToUtf8(statusText));
  }

 private:
  ProgressDisplay& display_;
};

}  // namespace

int RebuildPostalCommand(const std::vector<std::string>& args) {
  const RebuildOptions options = ParseRebuildOptions(args);
  const std::filesystem::path folder = ProgramFolderPath(options.home);
  const std::filesystem::path databaseFile = zlv::ProgramFolder(folder).Database();
  // A missing database ends the command with kExitFailed before the folder is locked or the store
  // opened.
  if (!std::filesystem::exists(databaseFile)) {
    std::fprintf(stderr, "zelvino-cli rebuild-postal: データベースが見つかりません: %s\n",
                 databaseFile.c_str());
    return kExitFailed;
  }
  // Held until the command returns: no other program works on this folder meanwhile.
  const FolderLock lock(folder, LockHolder::kCommandLine);
  if (const std::string problem = FolderLockProblem(lock, folder.string()); !problem.empty()) {
    std::fprintf(stderr, "zelvino-cli rebuild-postal: %s\n", problem.c_str());
    return kExitFailed;
  }
  const NetworkSettingsResult net = LoadNetworkSettings(folder);
  // Only the rebuild's own settings error stops this command.
  if (!net.rebuildError.empty()) {
    std::fprintf(stderr, "zelvino-cli rebuild-postal: %s\n", net.rebuildError.c_str());
    return kExitFailed;
  }
  Store store(databaseFile);
  // The live line is used only when stderr is a terminal. 0 is passed as the least time one city
  // takes.
  ProgressDisplay display(stderr, isatty(STDERR_FILENO) == 1, 0, ProgressDisplay::Unit::kCity);
  // The supplement walks six fixed entries; the full rebuild sets its own range.
  if (options.supplement) display.SetTotal(6);
  CliRebuildHost host(display);
  const PostalRebuildResult result = options.supplement
                                         ? SupplementPostalTable(store, net.settings, folder, host)
                                         : RebuildPostalTable(store, net.settings, folder, host);
  // The live line is ended before any summary line is printed, so the two never share a line.
  display.Finish();
  if (!result.error.empty())
    std::fprintf(stderr, "zelvino-cli rebuild-postal: %s\n", result.error.c_str());
  // An error is printed whenever there is one, but only a result without doneMessage fails here. A
  // result with both still prints its summary.
  if (result.doneMessage.empty()) return kExitFailed;
  const std::string done = cp932::ToUtf8(result.doneMessage);
  if (options.supplement) {
    std::fprintf(stderr, "%s: %d 件を処理し、郵便番号 %d 件を追加しました。\n", done.c_str(),
                 result.cities, result.inserted);
    if (const std::string emptyCities = EmptyCitiesText(result); !emptyCities.empty())
      std::fprintf(stderr, "%s\n", emptyCities.c_str());
    return result.ok ? kExitRows : kExitFailed;
  }
  std::fprintf(stderr, "%s: 市区町村 %d 件を処理し、郵便番号 %d 件を登録しました。\n", done.c_str(),
               result.cities, result.inserted);
  if (const std::string errorCities = ErrorCitiesText(result); !errorCities.empty())
    std::fprintf(stderr, "%s\n", errorCities.c_str());
  if (!result.ok) return kExitFailed;
  // A full rebuild that is ok but has failed cities exits with kExitCitiesListed, so a script can
  // tell that the list printed above is there.
  return result.errorCities == 0 ? kExitRows : kExitCitiesListed;
}

}  // namespace zlv::cli
