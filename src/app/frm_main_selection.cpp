// Area and genre selection: the area mode switch, the check-all boxes that mirror the lists,
// the clear button, and the selection as a run sees it.
//
// Which handler runs when: cmbAreaClick only for the user's choice (activated); the list
// handlers only for the user's toggles (program changes go through SetItemChecked); the
// check-all handlers on every state change of their box unless set through
// SetCheckAllDetached.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>
#include <variant>

#include "app/frm_main.h"
#include "app/frm_main_guarded.h"
#include "common/cp932.h"
#include "store/store.h"

namespace Unizelvino {
namespace {

// An empty list counts as all checked, since the loop never runs.
bool AllChecked(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() != Qt::Checked) return false;
  }
  return true;
}

// Each stored row is converted from the code page to UTF-8 before it becomes item text.
QStringList ToItemTexts(const std::vector<std::string>& rows) {
  QStringList texts;
  for (const std::string& row : rows) texts << QString::fromStdString(zlv::cp932::ToUtf8(row));
  return texts;
}

}  // namespace

// The count is raised only for this one change, so code reading programChecking_ sees it as the
// program's own change. Because it is a count and not a flag, the raise in LoadAreaList can
// enclose it and both unwind correctly.
void TFrmMain::SetItemChecked(QListWidget* list, int row, bool checked) {
  ++programChecking_;
  list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  --programChecking_;
}

// The blocker silences the box only for this scope, so chkAreaClick and chkCtgrClick do not run
// and the items keep their states.
void TFrmMain::SetCheckAllDetached(QCheckBox* box, bool checked) {
  const QSignalBlocker detached(box);
  box->setChecked(checked);
}

void TFrmMain::LoadAreaList() {
  // Without a database or a combo choice the old items stay as they are.
  if (!dbReady || !Adocn || cmbArea->currentIndex() < 0) return;
  const int index = cmbArea->currentIndex();
  clstArea->clear();
  clstArea->setUpdatesEnabled(false);
  // Painting resumes even when PrefectureList or CityList throws, because the destructor runs as
  // the exception leaves.
  struct ResumePainting {
    QListWidget* list;
    ~ResumePainting() { list->setUpdatesEnabled(true); }
  } resume{clstArea};
  const std::vector<std::string> rows =
      index == 0 ? Adocn->PrefectureList() : Adocn->CityList(index);
  ++programChecking_;
  for (const QString& text : ToItemTexts(rows)) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    clstArea->addItem(item);
  }
  --programChecking_;
}

void TFrmMain::cmbAreaClick() {
  Guarded([this] {
    LoadAreaList();
    chkArea->setChecked(false);  // handler active: a checked box unchecks the new items
    clstArea->setCurrentRow(0);
    clstArea->setFocus();
  });
}

void TFrmMain::chkAreaClick() {
  // With no items the box keeps its new state and focus stays where it was.
  if (clstArea->count() == 0) return;
  const bool checked = chkArea->isChecked();
  for (int i = 0; i < clstArea->count(); ++i) SetItemChecked(clstArea, i, checked);
  clstArea->setFocus();
}

void TFrmMain::chkCtgrClick() {
  const bool checked = chkCtgr->isChecked();
  for (int i = 0; i < clstCtgr->count(); ++i) SetItemChecked(clstCtgr, i, checked);
  clstCtgr->setFocus();
}

// The check-all box mirrors whether every item is checked; it never changes the items here.
void TFrmMain::MirrorCheckAll(QListWidget* list, QCheckBox* checkAll) {
  const bool all = AllChecked(list);
  // The box changes only when it disagrees with the items. For example, with the box checked and
  // 47 of 48 items checked, only the box is unchecked and the items stay.
  if (checkAll->isChecked() && !all) {
    SetCheckAllDetached(checkAll, false);
  } else if (!checkAll->isChecked() && all) {
    SetCheckAllDetached(checkAll, true);
  }
}

void TFrmMain::clstAreaClickCheck() { MirrorCheckAll(clstArea, chkArea); }

void TFrmMain::clstCtgrClickCheck() { MirrorCheckAll(clstCtgr, chkCtgr); }

void TFrmMain::btnClearClick() {
  Guarded([this] {
    if (!prompts_->Question(this, QStringLiteral("変更確認"),
                            QStringLiteral("設定した条件を初期化します。\nよろしいですか？"),
                            false)) {
      return;
    }
    // These run the check-all handlers only if a box was checked. A box that was already unchecked
    // changes nothing, which is why the loops below still clear every item.
    chkArea->setChecked(false);
    chkCtgr->setChecked(false);
    chkSave->setChecked(false);
    // Setting the index from code does not run cmbAreaClick, so the list is reloaded here.
    if (cmbArea->currentIndex() != 0) {
      cmbArea->setCurrentIndex(0);
      LoadAreaList();
    }
    for (int i = 0; i < clstArea->count(); ++i) SetItemChecked(clstArea, i, false);
    for (int i = 0; i < clstCtgr->count(); ++i) SetItemChecked(clstCtgr, i, false);
    clstArea->setCurrentRow(0);
    clstCtgr->setCurrentRow(0);
    clstArea->setFocus();
  });
}

void TFrmMain::ShowSelection(const zlv::RunSelection& selection, bool keepHistory) {
  chkSave->setChecked(keepHistory);
  // A city selection puts the combo on its prefecture. A prefecture selection uses index 0.
  const auto* cities = std::get_if<zlv::CitySelection>(&selection.areas);
  const int areaIndex = cities ? cities->prefectureKey : 0;
  if (cmbArea->currentIndex() != areaIndex || clstArea->count() == 0) {
    cmbArea->setCurrentIndex(areaIndex);
    LoadAreaList();
  }
  for (int i = 0; i < clstArea->count(); ++i) {
    bool ticked = false;
    if (cities) {
      // The name goes through the same Sjis and Trim steps as in TakeSelection, so a selection
      // that is taken and shown again ticks the same rows.
      const std::string name = zlv::cp932::Trim(zlv::Sjis(clstArea->item(i)->text().toStdString()));
      ticked = std::find(cities->names.begin(), cities->names.end(), name) != cities->names.end();
    } else {
      const auto& keys = std::get<zlv::PrefectureSelection>(selection.areas).keys;
      // Prefecture keys are 1-based rows. For example, keys {1, 13} tick rows 0 and 12.
      ticked = std::find(keys.begin(), keys.end(), i + 1) != keys.end();
    }
    SetItemChecked(clstArea, i, ticked);
  }
  MirrorCheckAll(clstArea, chkArea);
  for (int i = 0; i < clstCtgr->count(); ++i) {
    SetItemChecked(
        clstCtgr, i,
        std::find(selection.genres.begin(), selection.genres.end(), i) != selection.genres.end());
  }
  // The box is set from allGenres without running its handler, so the genre ticks set above stay
  // even when they disagree with it.
  SetCheckAllDetached(chkCtgr, selection.allGenres);
}

zlv::RunSelection TFrmMain::TakeSelection() const {
  zlv::RunSelection selection;
  // Combo index 0 (or none) lists the prefectures; index k the cities of prefecture k.
  const int areaIndex = cmbArea->currentIndex();
  zlv::PrefectureSelection prefectures;
  // Both containers are built, but only the one that matches areaIndex is moved into the
  // selection. A city selection records areaIndex as its prefecture key.
  zlv::CitySelection cities{areaIndex, {}};
  for (int i = 0; i < clstArea->count(); ++i) {
    if (clstArea->item(i)->checkState() != Qt::Checked) continue;
    if (areaIndex <= 0) {
      prefectures.keys.push_back(i + 1);
    } else {
      cities.names.push_back(zlv::cp932::Trim(zlv::Sjis(clstArea->item(i)->text().toStdString())));
    }
  }
  if (areaIndex <= 0) {
    selection.areas = std::move(prefectures);
  } else {
    selection.areas = std::move(cities);
  }
  // allGenres is read from the box on its own, apart from which genre rows are ticked. Genres are
  // 0-based row indices.
  selection.allGenres = chkCtgr->isChecked();
  for (int i = 0; i < clstCtgr->count(); ++i) {
    if (clstCtgr->item(i)->checkState() == Qt::Checked) selection.genres.push_back(i);
  }
  return selection;
}

}  // namespace Unizelvino
