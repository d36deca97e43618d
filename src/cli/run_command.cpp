// zelvino-cli run: the window's run without the window. The same checks before the start,
// the same worker, the same requests and file; Ctrl-C is the cancel button.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/cli_options.h"
#include "cli/cli_run_host.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/folder_in_use.h"
#include "cli/program_folder.h"
#include "common/cp932.h"
#include "common/program_files.h"
#include "common/reference_lists.h"
#include "common/response_file.h"
#include "common/settings.h"
#include "run/my_thread.h"
#include "run/run_record.h"
#include "run/run_session.h"
#include "store/store.h"

namespace zlv::cli {
namespace {

namespace fs = std::filesystem;

// Prints the message under the command's name and returns kExitFailed, so a caller can write
// return Fail(...).
int Fail(const std::string& message) {
  std::fprintf(stderr, "zelvino-cli run: %s\n", message.c_str());
  return kExitFailed;
}

// The selection as the window would hold it: ticked items in list order.
RunSelection BuildSelection(const RunOptions& options, Store& store) {
  RunSelection selection;
  // A cityPrefecture of 0 means the run is by prefectures; otherwise it is by cities of that one
  // prefecture.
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
        // Every wanted entry is checked, so a name given twice marks both entries found while the
        // city is pushed once. The result follows the store's list order, not the option order.
        if (wanted[i] == city) found[i] = ticked = true;
      }
      if (ticked) cities.names.push_back(city);
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (!found[i]) {
        // The first unknown name throws a UsageError. kPrefectureNames is indexed with
        // cityPrefecture - 1 because prefecture numbers start at 1.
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
    // With all genres, every index from 0 to kGenreCount - 1 is selected in order.
    for (int genre = 0; genre < kGenreCount; ++genre) selection.genres.push_back(genre);
  } else {
    selection.genres = options.genres;
  }
  return selection;
}

// What a run left unfinished can do next: go on with --resume only when that would go ahead.
std::string ResumeAdvice(const RunEndAnswer& answer) {
  if (answer.resumable)
    return "中断した所から続けるには zelvino-cli run --resume を実行してください。";
  // Gives empty text when the run is neither resumable nor given a reason, and the caller then
  // prints an empty line.
  if (answer.whyNotResumable.empty()) return {};
  return "この取得は続きから再開できません: " + answer.whyNotResumable +
         "\n中断した取得を破棄するには zelvino-cli run --discard を実行してください。";
}

// How the run ended, in the report's words, with the exit code and the lines for the user.
struct RunEndText {
  const char* name;
  int exitCode;
  std::string message;
};

RunEndText EndOf(const RunOutcome& outcome, const RunEndAnswer& answer,
                 const std::filesystem::path& outFile) {
  const std::string written =
      std::to_string(outcome.rowsWritten) + " 件を " + outFile.string() + " に書き込みました。";
  switch (answer.end) {
    case RunEnd::kFailed:
      // The written count is added only when rows were written and the file was not left
      // unwritten.
      return {"failed", kExitFailed,
              "zelvino-cli run: " + outcome.error +
                  (outcome.rowsWritten > 0 && !outcome.fileUnwritten ? "（" + written + "）" : "") +
                  "\n" + ResumeAdvice(answer)};
    case RunEnd::kCancelled:
      return {"cancelled", kExitCancelled,
              "中断しました。" + written + "\n" + ResumeAdvice(answer)};
    // Rows and nothing fall through so that both share the unread-pages line.
    case RunEnd::kRows:
    case RunEnd::kNothing:
      break;
  }
  // A run that ended normally with pages it could not read says how many.
  const std::string unreadPages = UnreadPagesText(outcome.counts.requests);
  const std::string unreadLine = unreadPages.empty() ? std::string() : "\n" + unreadPages;
  if (answer.end == RunEnd::kRows)
    return {"rows", kExitRows, "店舗情報の取得が完了しました。" + written + unreadLine};
  return {"nothing", kExitNothing, "条件に該当する店舗情報は見つかりませんでした。" + unreadLine};
}

// Runs the worker until it ends; SIGINT/SIGTERM ask it to stop, a second one ends at once.
int Execute(RunSession& session, Store& store, bool hasReport) {
  const RunConfig& config = session.Config();
  sigset_t signals, previous;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, &previous);  // the worker inherits the mask

  // The least time one unit takes is the address pause scaled by the network settings' pause
  // scale.
  ProgressDisplay display(stderr, isatty(STDERR_FILENO) == 1,
                          ScaledPauseMs(kAddressPauseMs, config.network.pauseScale));
  // The host gets this thread and SIGUSR1, which it uses as the wake-up that sigwait below
  // receives.
  CliRunHost host(store, display, pthread_self(), SIGUSR1);
  TMyThread worker(config, host);
  worker.Start();
  bool interrupted = false;
  // The worker's end is taken only with its wake-up signal: a wake-up left pending would end
  // the process when the mask is restored below.
  for (;;) {
    int signal = 0;
    // A failed sigwait is simply retried.
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGUSR1) {
      // A wake-up that comes before the host reports its end is consumed, and the wait goes on.
      if (host.Ended()) break;
      continue;
    }
    if (interrupted) {
      // On a second interrupt the scratch response file is removed and the process leaves at once.
      // _exit runs no destructors or atexit handlers, so the lock and the store are not closed
      // normally.
      RemoveResponseFile(zlv::ProgramFolder(config.programFolder).RunScratch());
      display.Message(
          "zelvino-cli run: "
          "即時終了しました。それまでに書き込んだ店舗情報はファイルに残っています。");
      _exit(kExitCancelled);
    }
    // The first interrupt only asks the worker to stop; the loop keeps waiting until the worker's
    // wake-up shows it has ended.
    interrupted = true;
    display.Message("中断しています（もう一度 Ctrl-C で即時終了）。");
    worker.Terminate();
  }
  // The worker is joined before the live line ends and before the old mask is restored.
  worker.WaitFor();
  display.Finish();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  const RunOutcome outcome = host.Outcome();
  const RunEndText end =
      EndOf(outcome, session.AnswerEnd(outcome, interrupted), config.output->UserFile());
  std::fprintf(stderr, "%s\n%s%s", end.message.c_str(),
               outcome.notes.empty() ? "" : (outcome.notes + "\n").c_str(),
               CountsText(outcome.counts).c_str());
  // A report is written only with --report. If writing it fails, the exit code becomes
  // kExitFailed, whatever the run's own end was.
  if (hasReport) {
    const std::string problem = session.WriteReport(ReportJson(
        outcome.counts, end.name, end.exitCode, outcome.error,
        std::filesystem::absolute(config.output->UserFile()).string(), config.resume.has_value()));
    if (!problem.empty()) {
      std::fprintf(stderr, "zelvino-cli run: %s\n", problem.c_str());
      return kExitFailed;
    }
  }
  return end.exitCode;
}

// The refusal of a start or resume, as the command's exit.
int Refused(const SessionResult& result) {
  // Having nothing to resume is a usage error. Every other refusal exits failed, and a bad resume
  // file or record also gets the discard advice.
  if (result.refusal == SessionRefusal::kNothingToResume) throw UsageError(result.message);
  std::string message = result.message;
  if (result.refusal == SessionRefusal::kResumeFile ||
      result.refusal == SessionRefusal::kInvalidRecord)
    message += "\n中断した取得を破棄するには zelvino-cli run --discard を実行してください。";
  return Fail(message);
}

int Discard(RunSession& session, const std::string& folder) {
  // The pending run is read before Drop so that its output file can still be named afterwards.
  const std::optional<PendingRun> pending = session.Pending();
  if (!pending)
    throw UsageError("このプログラムフォルダ（" + folder + "）には中断した取得がありません。");
  const SessionResult dropped = session.Drop();
  if (!dropped.Ok()) return Fail(dropped.message);
  // An empty journal gets a fixed message; otherwise Drop's notice is printed after it.
  if (pending->record.journal.empty()) {
    std::fprintf(stderr,
                 "中断した取得（出力ファイル %s）を破棄しました。ファイルと履歴はそのままです。\n",
                 pending->record.outFile.c_str());
  } else {
    std::fprintf(stderr, "中断した取得（出力ファイル %s）を破棄しました。\n%s\n",
                 pending->record.outFile.c_str(), dropped.notice.c_str());
  }
  return kExitRows;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  const RunOptions options = ParseRunOptions(args);
  const fs::path home = ProgramFolderPath(options.home);
  const fs::path databaseFile = zlv::ProgramFolder(home).Database();
  if (!fs::exists(databaseFile))
    return Fail("データベースが見つかりません: " + databaseFile.string());
  // Held until the command returns: no other program works on this folder meanwhile.
  const FolderLock lock(home, LockHolder::kCommandLine);
  if (const std::string problem = FolderLockProblem(lock, home.string()); !problem.empty())
    return Fail(problem);
  const NetworkSettingsResult settings = LoadNetworkSettings(home);
  if (!settings.runError.empty()) return Fail(settings.runError);

  Store store(databaseFile);
  RunSession session{zlv::ProgramFolder(home), store};
  try {
    // --discard returns before any run is started or resumed.
    if (options.discard) return Discard(session, home.string());
    if (options.resume) {
      const std::optional<std::filesystem::path> report =
          options.report ? std::optional<std::filesystem::path>(*options.report) : std::nullopt;
      if (SessionResult result = session.Resume(settings.settings, report); !result.Ok())
        return Refused(result);
    } else {
      NewRun run{
          BuildSelection(options, store), options.outFile, options.keepHistory,
          options.report ? std::optional<std::filesystem::path>(*options.report) : std::nullopt,
          options.format};
      // The pending run is read before Start so that, once Start succeeds, the run it replaced can
      // be named.
      const std::optional<PendingRun> replaced = session.Pending();
      const SessionResult result = session.Start(run, settings.settings);
      if (!result.Ok()) return Refused(result);
      if (!result.notice.empty()) std::fprintf(stderr, "%s\n", result.notice.c_str());
      if (replaced) {
        std::fprintf(stderr, "中断していた取得（出力ファイル %s）は、この取得で置き換えました。\n",
                     replaced->record.outFile.c_str());
      }
    }
  } catch (const StoreError& e) {
    // Store failures while starting or resuming become one failure message; Execute runs outside
    // this try.
    return Fail(DatabaseFailureText(e));
  }
  return Execute(session, store, options.report.has_value());
}

}  // namespace zlv::cli
