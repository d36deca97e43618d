// zelvino-cli run: the window's run without the window. The same checks before the start,
// the same worker, the same requests and file; Ctrl-C is the cancel button.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/cli_options.h"
#include "cli/cli_run_host.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/folder_in_use.h"
#include "cli/program_folder.h"
#include "common/cp932.h"
#include "common/reference_lists.h"
#include "common/response_file.h"
#include "common/settings.h"
#include "scrape/my_thread.h"
#include "store/store.h"

namespace zlv::cli {
namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) {
  std::fprintf(stderr, "zelvino-cli run: %s\n", message.c_str());
  return kExitFailed;
}

// The selection as the window would hold it: ticked items in list order.
RunSelection BuildSelection(const RunOptions& options, Store& store) {
  RunSelection selection;
  if (options.cityPrefecture == 0) {
    selection.areas = PrefectureSelection{options.prefectureKeys};
  } else {
    CitySelection cities{options.cityPrefecture, {}};
    std::vector<std::string> wanted;
    for (const std::string& name : options.cityNames)
      wanted.push_back(cp932::Trim(cp932::FromUtf8(name)));
    std::vector<bool> found(wanted.size(), false);
    for (const std::string& item : store.CityList(options.cityPrefecture)) {
      const std::string city = cp932::Trim(item);
      bool ticked = false;
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == city) found[i] = ticked = true;
      }
      if (ticked) cities.names.push_back(city);
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (!found[i]) {
        throw UsageError("オプション '--cities': '" + options.cityNames[i] + "' は " +
                         std::string(kPrefectureNames[options.cityPrefecture - 1]) +
                         " の市区町村ではありません（zelvino-cli areas --pref " +
                         std::to_string(options.cityPrefecture) + " で一覧を表示できます）");
      }
    }
    selection.areas = std::move(cities);
  }
  selection.allGenres = options.allGenres;
  if (options.allGenres) {
    for (int genre = 0; genre < kGenreCount; ++genre) selection.genres.push_back(genre);
  } else {
    selection.genres = options.genres;
  }
  return selection;
}

// As the window does after its save dialog: an existing file of that name goes first.
std::string RemoveOldOutput(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (!fs::exists(status)) return {};
  // Only a file is replaced: a device or a pipe of that name is never removed.
  if (!fs::is_regular_file(status) && !fs::is_symlink(status))
    return "出力ファイル " + file.string() + " は通常のファイルではありません。";
  if (!fs::remove(file, ec))
    return "既存の出力ファイル " + file.string() + " を置き換えられません（" + ec.message() + "）";
  return {};
}

// Runs the worker until it ends; SIGINT/SIGTERM ask it to stop, a second one ends at once.
int Execute(const RunConfig& config, Store& store) {
  sigset_t signals, previous;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, &previous);  // the worker inherits the mask

  ProgressDisplay display(stderr, isatty(STDERR_FILENO) == 1,
                          ScaledPauseMs(kAddressPauseMs, config.network.pauseScale));
  CliRunHost host(store, display, pthread_self(), SIGUSR1);
  TMyThread worker(config, host);
  worker.Start();
  bool interrupted = false;
  // The worker's end is taken only with its wake-up signal: a wake-up left pending would end
  // the process when the mask is restored below.
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGUSR1) {
      if (host.Ended()) break;
      continue;
    }
    if (interrupted) {
      RemoveResponseFile(ScratchFile(config.programFolder));
      display.Message(
          "zelvino-cli run: 即時終了しました。それまでに書き込んだ店舗情報はファイルに残っています。");
      _exit(kExitCancelled);
    }
    interrupted = true;
    display.Message(
        "中断しています。取得中の要求が終わるまでお待ちください（もう一度 Ctrl-C で即時終了）。");
    worker.Terminate();
  }
  worker.WaitFor();
  display.Finish();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  const RunOutcome& outcome = host.Outcome();
  const std::string written = std::to_string(outcome.rowsWritten) + " 件を " +
                              config.outFile.string() + " に書き込みました。";
  if (!outcome.error.empty()) {
    return Fail(outcome.error + (outcome.rowsWritten > 0 ? " (" + written + ")" : ""));
  }
  if (interrupted) {
    std::fprintf(stderr, "中断しました。%s\n", written.c_str());
    return kExitCancelled;
  }
  // A run that ended normally with pages it could not read says how many.
  const std::string unreadPages = UnreadPagesText(outcome.requests);
  const std::string unreadLine = unreadPages.empty() ? std::string() : unreadPages + "\n";
  if (outcome.shopsWritten) {
    std::fprintf(stderr, "店舗情報の取得が完了しました。%s\n%s", written.c_str(), unreadLine.c_str());
    return kExitRows;
  }
  std::fprintf(stderr, "条件に該当する店舗情報は見つかりませんでした。\n%s", unreadLine.c_str());
  return kExitNothing;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  const RunOptions options = ParseRunOptions(args);
  const fs::path home = ProgramFolder(options.home);
  const fs::path databaseFile = Store::DatabasePath(home);
  if (!fs::exists(databaseFile)) return Fail("データベースが見つかりません: " + databaseFile.string());
  // Held until the command returns: no other program works on this folder meanwhile.
  const FolderLock lock(home, LockHolder::kCommandLine);
  if (const std::string problem = FolderLockProblem(lock, home.string()); !problem.empty())
    return Fail(problem);
  const NetworkSettingsResult settings = LoadNetworkSettings(home);
  if (!settings.runError.empty()) return Fail(settings.runError);

  RunConfig config;
  config.programFolder = home;
  config.outFile = options.outFile;
  config.network = settings.settings;
  Store store(databaseFile);
  try {
    config.selection = BuildSelection(options, store);
    if (const std::string problem = CheckRunConfig(config); !problem.empty()) return Fail(problem);
    if (const std::string problem = RemoveOldOutput(config.outFile); !problem.empty())
      return Fail(problem);
    // Without --keep-history only this run's shops count as written (the window's chkSave).
    if (!options.keepHistory) store.ClearOutputHistory();
  } catch (const StoreError& e) {
    return Fail(std::string("データベースの処理に失敗しました（") + e.what() + "）");
  }
  return Execute(config, store);
}

}  // namespace zlv::cli
