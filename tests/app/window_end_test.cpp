// The program's end: closing the window never waits on a web request (a stalled portal, or a
// worker that cannot be interrupted at all), the settings are written first, and Yes to the
// close question ends the program also when the run ended while the question was open.
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>

#include "fake_web.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

// Far below the simulator's stall (the request would otherwise wait StallSeconds, 60 s): a
// bound that only a wait on the request itself can break.
constexpr qint64 kPromptEndMs = 15 * 1000;

class WindowEndTest : public WindowTest {
 protected:
  void SelectTokyoFirstGenre() {
    UserToggle(window->clstArea, 12);
    UserToggle(window->clstCtgr, 0);
  }
  void Start() {
    prompts->AnswerSave(QString::fromStdString((home.path() / "out").string()));
    window->btnAction->click();
  }
  // Cancel answered Yes, then a second press: the window is idle, the cancelled worker may
  // still be on its way out.
  void CancelTwice() {
    prompts->AnswerQuestion(true);
    window->btnCancel->click();
    if (window->btnCancel->isEnabled()) window->btnCancel->click();
    ASSERT_TRUE(window->btnAction->isEnabled());
  }
  void ExpectSettingsWritten() {
    EXPECT_EQ(ConfigValue("Arealist"), std::string(12, '0') + "1" + std::string(34, '0'));
    EXPECT_EQ(ConfigValue("Ctgrlist"), "1" + std::string(47, '0'));
  }
};

TEST_F(WindowEndTest, ClosingAfterCancellingAStalledRequestEndsPromptlyWithTheSettingsWritten) {
  InstallDatabase();
  SimOptions options{home.path() / "sim", Database(), {}, "path=/search/delivery/:stall"};
  SimProcess sim(options);
  PointAtSim(home.path(), sim);
  Open();
  SelectTokyoFirstGenre();
  Start();
  ASSERT_TRUE(SpinUntil([&] {
    for (const LoggedRequest& request : ReadRequestLog(sim.logFile())) {
      if (request.fault == "stall") return true;
    }
    return false;
  }));
  CancelTwice();

  QElapsedTimer sinceClose;
  sinceClose.start();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->StopWorkers(QDeadlineTimer(kPromptEndMs)));
  window.reset();
  EXPECT_LT(sinceClose.elapsed(), kPromptEndMs);
  ExpectSettingsWritten();
}

// A worker that pays no heed to the stop is left behind after a short wait: the program then
// ends around it (main), its settings already written.
TEST_F(WindowEndTest, AWorkerThatCannotBeInterruptedDoesNotHoldTheEnd) {
  InstallDatabase();
  WriteNetwork("PortalRoot", "https://127.0.0.1:9");
  WriteNetwork("PauseScale", "0");
  Open();
  auto gate = std::make_shared<Gate>();
  window->makeFetcher = [gate] { return std::make_unique<StuckFetcher>(gate); };
  SelectTokyoFirstGenre();
  Start();
  ASSERT_TRUE(SpinUntil([&] { return gate->Reached(); }));
  CancelTwice();
  ASSERT_TRUE(window->WorkerAlive());

  QElapsedTimer sinceClose;
  sinceClose.start();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->StopWorkers(QDeadlineTimer(1000)));
  EXPECT_LT(sinceClose.elapsed(), kPromptEndMs);
  ExpectSettingsWritten();

  gate->Open();  // the test's own process goes on: let the worker end before the window goes
  window.reset();
}

// The run ends while the close question is open, and its end disables the cancel button; Yes
// still ends the program, with the settings written.
TEST_F(WindowEndTest, YesToTheCloseQuestionEndsTheProgramWhenTheRunEndedMeanwhile) {
  InstallDatabase();
  SimProcess sim(SimOptions{home.path() / "sim", Database(), {}, {}});
  PointAtSim(home.path(), sim);
  Open();
  UserChoose(window->cmbArea, 13);
  UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("新島村")));
  UserClick(window->chkCtgr);
  prompts->AnswerQuestion(true, [&] {
    ASSERT_TRUE(SpinUntil([&] { return !window->WorkerAlive(); }));
    EXPECT_FALSE(window->btnCancel->isEnabled());
  });
  prompts->AnswerQuestion(false);  // the run's own end question, over the close question
  Start();
  window->close();

  EXPECT_TRUE(applicationEnded);
  EXPECT_EQ(prompts->Kinds(), "save question beep alert question");
  EXPECT_EQ(prompts->Log()[1].title, QStringLiteral("終了確認"));
  EXPECT_EQ(prompts->Log()[4].title, QStringLiteral("処理終了"));
  EXPECT_EQ(ConfigValue("Areasel"), "13");
  EXPECT_EQ(ConfigValue("Ctgrlist"), std::string(48, '1'));
}

}  // namespace
}  // namespace zlv::test
