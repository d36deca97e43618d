/*
 * Gives each test a temporary program folder and the real window on it. The database and settings
 * helpers write into that folder's db directory. Open builds the window with a ScriptedPrompts
 * that the window owns, keeping only a raw pointer to it in prompts. The User helpers drive
 * widgets through key presses, mouse clicks and signals. SpinUntil pumps the event loop while the
 * window's work runs. SimWindowTest starts a simulator, points the settings at it and opens the
 * window; on tear-down it destroys the window before the simulator.
 */
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QTest>
#include <QThread>

#include "common/settings.h"

namespace zlv::test {

// Destroys the window while the test's folder still exists.
void WindowTest::TearDown() { window.reset(); }

void WindowTest::InstallDatabase() {
  const std::filesystem::path built = BuiltReferenceDb();
  ASSERT_TRUE(std::filesystem::exists(built)) << "build the zlv_database target first";
  std::filesystem::create_directories(Database().parent_path());
  // Overwriting lets a test install the database again over an earlier copy.
  std::filesystem::copy_file(built, Database(), std::filesystem::copy_options::overwrite_existing);
  // The window's tests check the Shift_JIS CSV's bytes: their user has chosen that type. The
  // tests of the type offered to a user who has not chosen one say so themselves.
  ASSERT_TRUE(WriteIniValues(Settings(), "Output", {{"Format", "csv"}, {"FormatChosen", "1"}}));
}

void WindowTest::WriteConfig(const std::string& key, const std::string& value) {
  std::filesystem::create_directories(Settings().parent_path());
  ASSERT_TRUE(WriteIniValue(Settings(), "Config", key, value));
}

void WindowTest::WriteNetwork(const std::string& key, const std::string& value) {
  std::filesystem::create_directories(Settings().parent_path());
  ASSERT_TRUE(WriteIniValue(Settings(), "Network", key, value));
}

std::string WindowTest::ConfigValue(const std::string& key) const {
  // A fixed marker for an absent key keeps a failed expectation readable.
  return ReadIniValue(Settings(), "Config", key).value_or("<missing>");
}

Unizelvino::TFrmMain& WindowTest::Open(const std::function<void(ScriptedPrompts&)>& script) {
  auto scripted = std::make_unique<ScriptedPrompts>();
  // The script runs before the window is built, so answers to start-up questions are already
  // queued.
  if (script) script(*scripted);
  prompts = scripted.get();
  window = std::make_unique<Unizelvino::TFrmMain>(home.path(), std::move(scripted));
  // Cleared on each Open, so after a Reopen the flag reports only the new window.
  applicationEnded = false;
  QObject::connect(window.get(), &Unizelvino::TFrmMain::applicationEndRequested,
                   [this] { applicationEnded = true; });
  window->show();
  // The after-show work is a posted call: one pass of the event queue runs it.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return *window;
}

void WindowTest::Reopen(const std::function<void(ScriptedPrompts&)>& script) {
  // The old window is destroyed first, so only one window uses the folder at a time.
  window.reset();
  Open(script);
}

void SimWindowTest::SetUp() {
  InstallDatabase();
  SimOptions options;
  options.dir = home.path() / "sim";
  options.db = Database();
  sim = std::make_unique<SimProcess>(options);
  PointAtSim(home.path(), *sim);
  Open();
}

void SimWindowTest::TearDown() {
  // The window goes while the simulator it may still be talking to is running.
  WindowTest::TearDown();
  sim.reset();
}

void WindowTest::UserToggle(QListWidget* list, int row) {
  list->setCurrentRow(row);
  // Space toggles the current item, as a keyboard user would; an unchecked row becomes checked.
  QTest::keyClick(list, Qt::Key_Space);
}

void WindowTest::UserChoose(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, so the window's user-choice handler would not
  // run without this.
  emit combo->activated(index);
}

void WindowTest::UserClick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton); }

bool WindowTest::SpinUntil(const std::function<bool()>& done) {
  // A ten-minute bound; each pass handles events for up to 20 ms, and the 1 ms sleep keeps the
  // loop from spinning hot.
  const QDeadlineTimer hangGuard(10 * 60 * 1000);
  while (!done()) {
    if (hangGuard.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

std::string CheckMarks(const QListWidget* list) {
  std::string marks;
  for (int i = 0; i < list->count(); ++i) {
    // Three items with only the second checked give "010".
    marks += list->item(i)->checkState() == Qt::Checked ? '1' : '0';
  }
  return marks;
}

int FindItem(const QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() == text) return i;
  }
  return -1;
}

}  // namespace zlv::test
