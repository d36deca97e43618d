// The idle status line's estimate: how long the pauses of the ticked selection take at least
// (each postal code's address answer once, the listings of each pair), at the PauseScale of
// the settings, so that a user sees what a selection costs before starting it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/frm_main.h"
#include "common/settings.h"
#include "scrape/run_estimate.h"
#include "store/store.h"

namespace Unizelvino {

void TFrmMain::SchedulePauseEstimate() { estimateTimer_.start(); }

void TFrmMain::ShowPauseEstimate() {
  // A run's own status line, or a cancel's, stays until the user changes the selection.
  if (!Adocn || btnCancel->isEnabled() || !btnAction->isEnabled()) return;
  const zlv::RunSelection selection = TakeSelection();
  const std::size_t genreEntries = selection.allGenres ? 1 : selection.genres.size();
  std::size_t targets = 0;
  try {
    if (genreEntries > 0) {
      if (const auto* prefectures = std::get_if<zlv::PrefectureSelection>(&selection.areas)) {
        targets = Adocn->TargetsByPrefecture(prefectures->keys).size();
      } else {
        const auto& cities = std::get<zlv::CitySelection>(selection.areas);
        targets = Adocn->TargetsByCity(cities.prefectureKey, cities.names).size();
      }
    }
  } catch (const zlv::StoreError&) {
    targets = 0;  // the start says what is wrong with the database
  }
  if (targets == 0) {
    if (estimateShown_) SetStatus(QStringLiteral("　　"));
    estimateShown_ = false;
    return;
  }
  const int pauseScale = zlv::LoadNetworkSettings(programFolder_).settings.pauseScale;
  SetStatus(QString::fromStdString(
      zlv::PauseEstimateText(zlv::EstimatedPauseSeconds(targets, genreEntries, pauseScale))));
  estimateShown_ = true;
}

}  // namespace Unizelvino
