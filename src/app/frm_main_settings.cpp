// The settings file db/zlv.ini, section [Config]: read once after the window is shown, written
// when the program ends (unless it was refused at the start).
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <charconv>
#include <system_error>

#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "app/output_file_name.h"
#include "common/cp932.h"
#include "common/network_defaults.h"
#include "common/settings.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

const std::string kSection = "Config";

// An integer value as the settings file holds it; missing or not a number gives fallback.
int ReadIniInt(const std::string& bytes, const std::string& key, int fallback) {
  const std::optional<std::string> text = zlv::FindIniValue(bytes, kSection, key);
  if (!text) return fallback;
  const std::string trimmed = zlv::cp932::Trim(*text);
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return fallback;
  return value;
}

std::string ReadIniText(const std::string& bytes, const std::string& key) {
  return zlv::FindIniValue(bytes, kSection, key).value_or(std::string());
}

std::string Marks(const QListWidget* list) {
  std::string marks;
  for (int i = 0; i < list->count(); ++i) {
    marks += list->item(i)->checkState() == Qt::Checked ? '1' : '0';
  }
  return marks;
}

}  // namespace

void TFrmMain::ClearOutputHistory() {
  if (Adocn) Adocn->ClearOutputHistory();
}

void TFrmMain::LoadSettings(bool historyInUse) {
  const std::filesystem::path file = zlv::SettingsPath(programFolder_);
  // A database that fails here is reported once, after the rest of the settings is applied,
  // so that a damaged file does not also cost the user the saved selection.
  std::string databaseError;
  const auto databaseStep = [&](auto&& step) {
    try {
      step();
    } catch (const zlv::StoreError& error) {
      if (databaseError.empty()) databaseError = error.what();
    }
  };

  const auto clearHistory = [&] {
    if (!historyInUse) databaseStep([this] { ClearOutputHistory(); });
  };

  const zlv::SettingsFileRead read = zlv::ReadSettingsFile(file);
  if (!read.refusal.empty()) {
    // The user's file stays as it is: nothing of it is used, nothing is written to it at the
    // end, and the history is kept, since "Save" could not be read.
    settingsFileRefused_ = true;
    clstArea->setCurrentRow(0);
    clstCtgr->setCurrentRow(0);
    ReportError(
        QStringLiteral("設定エラー"),
        QString::fromStdString(read.refusal) +
            QStringLiteral("\n既定の設定で起動します。このファイルは終了時にも書き換えません。"));
  } else if (!read.bytes) {
    clstArea->setCurrentRow(0);
    clstCtgr->setCurrentRow(0);
    clearHistory();
  } else {
    const std::string& bytes = *read.bytes;
    chkSave->setChecked(ReadIniInt(bytes, "Save", 0) != 0);
    if (!chkSave->isChecked()) clearHistory();
    ApplyMarks(clstCtgr, chkCtgr, ReadIniText(bytes, "Ctgrlist"));
    const int areaSel = ReadIniInt(bytes, "Areasel", 0);
    if (areaSel > 0) {
      // An index past the last item leaves no item chosen, as the combo box itself would.
      cmbArea->setCurrentIndex(areaSel < cmbArea->count() ? areaSel : -1);
      databaseStep([this] { LoadAreaList(); });
    }
    ApplyMarks(clstArea, chkArea, ReadIniText(bytes, "Arealist"));
  }
  // A fresh file shows the user every connection key to fill in; a refused one is not touched.
  std::error_code folderError;
  if (!settingsFileRefused_ && std::filesystem::is_directory(programFolder_ / "db", folderError)) {
    zlv::AddMissingNetworkKeys(programFolder_);
  }
  if (!databaseError.empty()) {
    ReportError(kDatabaseErrorTitle, DatabaseErrorText(databaseError.c_str()));
  }
}

// Applies a "1"/"0" string to the list; the check-all box follows when every item is checked.
void TFrmMain::ApplyMarks(QListWidget* list, QCheckBox* checkAll, const std::string& marks) {
  if (marks.empty()) {
    list->setCurrentRow(0);
    return;
  }
  bool allChecked = true;
  int firstChecked = -1;
  for (int i = 0; i < list->count(); ++i) {
    const bool on = static_cast<size_t>(i) < marks.size() && marks[i] == '1';
    SetItemChecked(list, i, on);
    if (!on) allChecked = false;
    if (on && firstChecked < 0) firstChecked = i;
  }
  if (allChecked) {
    checkAll->setChecked(true);  // its handler runs: every item again, focus to the list
    list->setCurrentRow(0);
  } else {
    list->setCurrentRow(firstChecked < 0 ? 0 : firstChecked);
  }
}

void TFrmMain::ShowFirstStartGuide() {
  const bool idle = btnAction->isEnabled() && !btnCancel->isEnabled();
  const bool show =
      dbReady && idle && zlv::LoadNetworkSettings(programFolder_).settings.portalRoot.empty();
  lblGuide->setVisible(show);
  lblStatus->setVisible(!show);
}

bool TFrmMain::EditConnection(const QString& problem) {
  return prompts_->EditConnection(this, programFolder_, problem);
}

// A user who has not chosen a type is offered the workbook: the Shift_JIS CSV garbles in the
// spreadsheets of a Linux desktop. A Format without FormatChosen=1 was written by an earlier
// version after every save, chosen or not, and counts as not chosen.
zlv::OutputFormat TFrmMain::RememberedOutputFormat() const {
  const std::filesystem::path settings = zlv::SettingsPath(programFolder_);
  const std::optional<std::string> chosen = zlv::ReadIniValue(settings, "Output", "FormatChosen");
  if (!chosen || zlv::cp932::Trim(*chosen) != "1") return kPreselectedOutputFormat;
  const std::optional<std::string> key = zlv::ReadIniValue(settings, "Output", "Format");
  if (!key) return kPreselectedOutputFormat;
  return zlv::FormatFromKey(zlv::cp932::Trim(*key)).value_or(kPreselectedOutputFormat);
}

// Only a type other than the one the dialog offered is a choice worth keeping.
void TFrmMain::RememberOutputFormat(zlv::OutputFormat offered, zlv::OutputFormat chosen) {
  if (settingsFileRefused_ || chosen == offered) return;
  zlv::WriteIniValues(zlv::SettingsPath(programFolder_), "Output",
                      {{"Format", std::string(zlv::FormatKey(chosen))}, {"FormatChosen", "1"}});
}

QString TFrmMain::LastSaveFolder() const {
  const std::optional<std::string> kept =
      zlv::ReadIniValue(zlv::SettingsPath(programFolder_), "Output", "LastFolder");
  if (kept && !kept->empty()) {
    const QString folder = QString::fromStdString(zlv::cp932::ToUtf8(*kept));
    if (QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

void TFrmMain::RememberSaveFolder(const QString& chosenPath) {
  if (settingsFileRefused_) return;
  const std::string utf8 = QFileInfo(chosenPath).absolutePath().toStdString();
  // A name the file's code page cannot hold would come back as another folder.
  const std::string kept = zlv::cp932::FromUtf8(utf8);
  if (zlv::cp932::ToUtf8(kept) != utf8) return;
  zlv::WriteIniValue(zlv::SettingsPath(programFolder_), "Output", "LastFolder", kept);
}

void TFrmMain::SaveSettings() {
  // Also when the file has been put right meanwhile: the window holds defaults, not its values.
  if (settingsFileRefused_) return;
  std::error_code error;
  if (!std::filesystem::is_directory(programFolder_ / "db", error)) return;
  zlv::WriteIniValues(zlv::SettingsPath(programFolder_), kSection,
                      {{"Save", chkSave->isChecked() ? "1" : "0"},
                       {"Areasel", std::to_string(cmbArea->currentIndex())},
                       {"Arealist", Marks(clstArea)},
                       {"Ctgrlist", Marks(clstCtgr)}});
  RememberSize();
}

}  // namespace Unizelvino
