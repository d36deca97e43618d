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
#include "run/run_estimate.h"
#include "store/store.h"

namespace Unizelvino {

void TFrmMain::SchedulePauseEstimate() { estimateTimer_.start(); }

namespace {

std::size_t GenreEntries(const zlv::RunSelection& selection) {
  return selection.allGenres ? 1 : selection.genres.size();
}

// The postal codes of the selection's areas; 0 when the database cannot tell (the start says
// what is wrong with it).
std::size_t TargetsOf(zlv::Store& store, const zlv::RunSelection& selection) {
  try {
    if (const auto* prefectures = std::get_if<zlv::PrefectureSelection>(&selection.areas))
      return store.TargetsByPrefecture(prefectures->keys).size();
    const auto& cities = std::get<zlv::CitySelection>(selection.areas);
    return store.TargetsByCity(cities.prefectureKey, cities.names).size();
  } catch (const zlv::StoreError&) {
    return 0;
  }
}

}  // namespace

int TFrmMain::PairsOf(const zlv::RunSelection& selection) {
  if (!Adocn) return 0;
  return static_cast<int>(TargetsOf(*Adocn, selection) * GenreEntries(selection));
}

void TFrmMain::ShowPauseEstimate() {
  // A run's own status line, or a cancel's, stays until the user changes the selection.
  if (!Adocn || btnCancel->isEnabled() || !btnAction->isEnabled()) return;
  const zlv::RunSelection selection = TakeSelection();
  const std::size_t genreEntries = GenreEntries(selection);
  const std::size_t targets = genreEntries > 0 ? TargetsOf(*Adocn, selection) : 0;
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
