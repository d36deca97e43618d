// A program folder with the reference database, and the real window on it driven by a
// scripted user.
#pragma once

#include <gtest/gtest.h>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/frm_main.h"
#include "scripted_prompts.h"
#include "sim_process.h"
#include "temp_dir.h"

class QCheckBox;
class QComboBox;
class QListWidget;

namespace zlv::test {

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override;

  std::filesystem::path Database() const { return home.path() / "db" / "zlv_data.db"; }
  std::filesystem::path Settings() const { return home.path() / "db" / "zlv.ini"; }
  // Copies the built reference database into the program folder.
  void InstallDatabase();
  void WriteConfig(const std::string& key, const std::string& value);
  void WriteNetwork(const std::string& key, const std::string& value);
  std::string ConfigValue(const std::string& key) const;  // "<missing>" when absent

  // Creates and shows the window and lets its after-show work run; script (when given) sets
  // the user's answers first, for questions asked at start-up.
  Unizelvino::TFrmMain& Open(const std::function<void(ScriptedPrompts&)>& script = {});
  // Destroys the window (waiting for any worker) so that a new one can be opened.
  void Reopen(const std::function<void(ScriptedPrompts&)>& script = {});

  // What the user does.
  void UserToggle(QListWidget* list, int row);
  void UserChoose(QComboBox* combo, int index);
  void UserClick(QCheckBox* box);

  // Lets the window's thread work until done() holds; false only if it never does (a hang
  // guard, not a timing check).
  bool SpinUntil(const std::function<bool()>& done);

  TempDir home;
  ScriptedPrompts* prompts = nullptr;  // owned by the window
  std::unique_ptr<Unizelvino::TFrmMain> window;
  bool applicationEnded = false;
};

// The same with the reference database installed and the settings pointing at a simulator of
// the test's own, the window open.
class SimWindowTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<SimProcess> sim;
};

// "1"/"0" per item, as the settings file stores a list.
std::string CheckMarks(const QListWidget* list);
// Index of the item with this text; -1 when absent.
int FindItem(const QListWidget* list, const QString& text);

}  // namespace zlv::test
