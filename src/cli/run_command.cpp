// zelvino-cli run: the window's run without the window. The same checks before the start,
// the same worker, the same requests and file; Ctrl-C is the cancel button.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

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
#include "scrape/run_record.h"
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

// How the run ended, in the report's words, with the exit code and the lines for the user.
struct RunEnd {
  const char* name;
  int exitCode;
  std::string message;
};

RunEnd EndOf(const RunOutcome& outcome, bool interrupted, const std::filesystem::path& outFile) {
  const std::string written =
      std::to_string(outcome.rowsWritten) + " 件を " + outFile.string() + " に書き込みました。";
  if (!outcome.error.empty()) {
    return {"failed", kExitFailed,
            "zelvino-cli run: " + outcome.error + (outcome.rowsWritten > 0 ? "（" + written + "）" : "") +
                "\n中断した所から続けるには zelvino-cli run --resume を実行してください。"};
  }
  if (interrupted) {
    return {"cancelled", kExitCancelled,
            "中断しました。" + written + "\n続けるには zelvino-cli run --resume を実行してください。"};
  }
  // A run that ended normally with pages it could not read says how many.
  const std::string unreadPages = UnreadPagesText(outcome.counts.requests);
  const std::string unreadLine = unreadPages.empty() ? std::string() : "\n" + unreadPages;
  if (outcome.shopsWritten) return {"rows", kExitRows, "店舗情報の取得が完了しました。" + written + unreadLine};
  return {"nothing", kExitNothing, "条件に該当する店舗情報は見つかりませんでした。" + unreadLine};
}

// Runs the worker until it ends; SIGINT/SIGTERM ask it to stop, a second one ends at once.
int Execute(const RunConfig& config, Store& store, const std::optional<std::string>& report) {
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
    display.Message("中断しています（もう一度 Ctrl-C で即時終了）。");
    worker.Terminate();
  }
  worker.WaitFor();
  display.Finish();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  const RunOutcome& outcome = host.Outcome();
  const RunEnd end = EndOf(outcome, interrupted, config.outFile);
  std::fprintf(stderr, "%s\n%s", end.message.c_str(), CountsText(outcome.counts).c_str());
  if (report) {
    std::ofstream out(*report, std::ios::binary | std::ios::trunc);
    out << ReportJson(outcome.counts, end.name, end.exitCode, outcome.error,
                      config.outFile.string(), config.resume.has_value());
    if (!out.flush()) {
      std::fprintf(stderr, "zelvino-cli run: 内訳のファイル %s を書き込めませんでした。\n",
                   report->c_str());
      return kExitFailed;
    }
  }
  return end.exitCode;
}

// The interrupted run of the folder, as the config that continues it.
std::string ConfigureResume(Store& store, RunConfig& config) {
  const std::optional<RunRecord> record = store.LoadRunRecord();
  if (!record) {
    throw UsageError("このプログラムフォルダ（" + config.programFolder.string() +
                     "）には続きから再開できる取得がありません。");
  }
  if (!ContinueRun(*record, config)) return "中断した取得の記録を読めません（db/zlv_data.db の T90_RUN）。";
  return CheckRunConfig(config);
}

// A new run: its checks, the old file of that name removed, the history emptied unless it is
// kept, and the record that a resume would continue.
std::string ConfigureNewRun(const RunOptions& options, Store& store, RunConfig& config) {
  config.selection = BuildSelection(options, store);
  config.outFile = options.outFile;
  if (std::string problem = CheckRunConfig(config); !problem.empty()) return problem;
  if (std::string problem = RemoveOldOutput(config.outFile); !problem.empty()) return problem;
  // Without --keep-history only this run's shops count as written (the window's chkSave).
  if (!options.keepHistory) store.ClearOutputHistory();
  store.StartRunRecord(NewRunRecord(config.selection, config.outFile, options.keepHistory));
  return {};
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
  config.network = settings.settings;
  Store store(databaseFile);
  try {
    const std::string problem = options.resume ? ConfigureResume(store, config)
                                               : ConfigureNewRun(options, store, config);
    if (!problem.empty()) return Fail(problem);
  } catch (const StoreError& e) {
    return Fail(std::string("データベースの処理に失敗しました（") + e.what() + "）");
  }
  return Execute(config, store, options.report);
}

}  // namespace zlv::cli
