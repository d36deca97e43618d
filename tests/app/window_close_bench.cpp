// Not a test: times the window's end while the portal stalls, for bench/window_close.sh. Each
// round: a fresh program folder, the window on it, a run whose listing request stalls, cancel
// (Yes) and a second press, so that the window is idle while the cancelled worker may still be
// on its way out, then the close. It prints the time from the close to the window's end
// (workers stopped, settings written). The last round ends the process as the program does, so
// that the script can time the close to the process's end.
// Usage: window_close_bench SIM_ROOT SIM_DIR ROUNDS
#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTranslator>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/app_setup.h"
#include "app/frm_main.h"
#include "common/settings.h"
#include "scripted_prompts.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace {

using zlv::test::ScriptedPrompts;

int Stalls(const std::filesystem::path& simDir) {
  int stalls = 0;
  for (const auto& request : zlv::test::ReadRequestLog(simDir / "requests.log")) {
    if (request.fault == "stall") ++stalls;
  }
  return stalls;
}

bool SpinUntil(const std::function<bool()>& done) {
  const QDeadlineTimer hangGuard(120 * 1000);
  while (!done()) {
    if (hangGuard.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_close_bench SIM_ROOT SIM_DIR ROUNDS\n");
    return 2;
  }
  const std::string simRoot = argv[1];
  const std::filesystem::path simDir = argv[2];
  const int rounds = std::max(1, std::atoi(argv[3]));
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  Unizelvino::SetUpApplication();

  for (int round = 1; round <= rounds; ++round) {
    zlv::test::TempDir home;
    std::filesystem::create_directories(home.path() / "db");
    std::filesystem::copy_file(zlv::test::BuiltReferenceDb(), home.path() / "db/zlv_data.db");
    const std::filesystem::path ini = zlv::SettingsPath(home.path());
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"PortalRoot", simRoot},
                                     {"CaFile", (simDir / "ca.pem").string()},
                                     {"PauseScale", "0"}}) {
      zlv::WriteIniValue(ini, "Network", key, value);
    }

    auto scripted = std::make_unique<ScriptedPrompts>();
    ScriptedPrompts& prompts = *scripted;
    auto window = std::make_unique<Unizelvino::TFrmMain>(home.path(), std::move(scripted));
    window->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    window->clstArea->item(12)->setCheckState(Qt::Checked);  // 東京都
    window->clstCtgr->item(0)->setCheckState(Qt::Checked);
    const int stallsBefore = Stalls(simDir);
    prompts.AnswerSave(QString::fromStdString((home.path() / "out").string()));
    window->btnAction->click();
    if (!SpinUntil([&] { return Stalls(simDir) > stallsBefore; })) {
      std::fprintf(stderr, "window_close_bench: the portal never stalled\n");
      return 3;
    }
    prompts.AnswerQuestion(true);
    window->btnCancel->click();
    if (window->btnCancel->isEnabled()) window->btnCancel->click();

    if (round == rounds) {
      std::printf("closing at %lld\n", NowNs());
      std::fflush(stdout);
      window->close();
      // The program's own end (main.cpp).
      if (!window->StopWorkers(QDeadlineTimer(1000))) std::_Exit(0);
      window.reset();
      return 0;
    }
    QElapsedTimer sinceClose;
    sinceClose.start();
    window->close();
    window->StopWorkers(QDeadlineTimer(QDeadlineTimer::Forever));
    window.reset();
    std::printf("round %d: close to window gone %.1f ms\n", round,
                static_cast<double>(sinceClose.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
