// The area mode switch, the check-all boxes and lists, the clear button, and the selection a
// run is given.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "common/cp932.h"
#include "run/run_estimate.h"
#include "store/store.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

// Each test gets a window opened on the installed reference database and made active before it
// begins.
class SelectionTest : public WindowTest {
 protected:
  void SetUp() override {
    InstallDatabase();
    Open();
    window->activateWindow();
    // hasFocus is true only for a widget in the active window, so every focus check below relies
    // on this wait succeeding.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
};

TEST_F(SelectionTest, CheckAllBoxMirrorsTheUsersTogglesWithoutTouchingItems) {
  auto& w = *window;
  // Rows 0 to 46 are turned on one by one, which leaves one of the 48 genres off, so the check-all
  // box must still be clear.
  for (int i = 0; i < 47; ++i) UserToggle(w.clstCtgr, i);
  EXPECT_FALSE(w.chkCtgr->isChecked());
  UserToggle(w.clstCtgr, 47);  // the last one: every genre on
  EXPECT_TRUE(w.chkCtgr->isChecked());
  // CheckMarks gives one character per row, '1' for checked, so all 48 genres are on here.
  EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '1'));

  // Turning one genre off must clear the box without turning off the other 47 genres.
  UserToggle(w.clstCtgr, 5);  // one off again: the box follows, the other 47 stay
  EXPECT_FALSE(w.chkCtgr->isChecked());
  std::string marks(48, '1');
  marks[5] = '0';
  EXPECT_EQ(CheckMarks(w.clstCtgr), marks);

  // The same rules for the areas.
  for (int i = 0; i < 47; ++i) UserToggle(w.clstArea, i);
  // There are only 47 prefectures, so the same loop that left a genre off at 33 turns every area
  // on here.
  EXPECT_TRUE(w.chkArea->isChecked());
  UserToggle(w.clstArea, 46);
  EXPECT_FALSE(w.chkArea->isChecked());
  // Row 46 is the last prefecture, so the marks are 46 ones followed by one '0'.
  EXPECT_EQ(CheckMarks(w.clstArea), std::string(46, '1') + "0");
}

TEST_F(SelectionTest, CheckAllBoxSetsEveryItemAndFocusesItsList) {
  auto& w = *window;
  UserToggle(w.clstCtgr, 2);
  // Focus is moved away first, so the check at 58 shows that the click itself moved focus to the
  // list.
  w.btnAction->setFocus();
  // Genre 2 is already on, yet the click sets all 48 rather than flipping each row.
  UserClick(w.chkCtgr);
  EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '1'));
  EXPECT_TRUE(w.clstCtgr->hasFocus());
  // The second click clears every row, including the genre the user turned on.
  UserClick(w.chkCtgr);
  EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '0'));

  UserClick(w.chkArea);
  EXPECT_EQ(CheckMarks(w.clstArea), std::string(47, '1'));
  EXPECT_TRUE(w.clstArea->hasFocus());
}

TEST_F(SelectionTest, CheckAllAreaBoxOnAnEmptyListDoesNothing) {
  auto& w = *window;
  // With no rows the box still becomes checked, but there is nothing to set and focus does not go
  // to the empty list.
  w.clstArea->clear();
  UserClick(w.chkArea);
  EXPECT_TRUE(w.chkArea->isChecked());
  EXPECT_EQ(w.clstArea->count(), 0);
  EXPECT_FALSE(w.clstArea->hasFocus());
}

TEST_F(SelectionTest, ChoosingAPrefectureListsItsCitiesUnchecked) {
  auto& w = *window;
  // Checking every prefecture first shows that the city list at 85 starts unchecked whatever was
  // set before.
  UserClick(w.chkArea);  // every prefecture on
  // Combo index 13 lists the cities of key 13, as the comparison with CityList(13) shows; index 0
  // is the all-prefectures entry.
  UserChoose(w.cmbArea, 13);
  const std::vector<std::string> cities = Store(Database()).CityList(13);
  ASSERT_EQ(w.clstArea->count(), static_cast<int>(cities.size()));
  for (int i = 0; i < w.clstArea->count(); ++i) {
    // The store holds names in CP932, and the list shows them converted to UTF-8.
    EXPECT_EQ(w.clstArea->item(i)->text().toStdString(), cp932::ToUtf8(cities[i]));
  }
  EXPECT_EQ(CheckMarks(w.clstArea), std::string(cities.size(), '0'));
  EXPECT_FALSE(w.chkArea->isChecked());
  EXPECT_EQ(w.clstArea->currentRow(), 0);
  EXPECT_TRUE(w.clstArea->hasFocus());

  UserToggle(w.clstArea, 1);
  // Going back to index 0 lists the 47 prefectures again with no checks, dropping both city 1 and
  // the earlier prefecture checks.
  UserChoose(w.cmbArea, 0);
  EXPECT_EQ(w.clstArea->count(), 47);
  EXPECT_EQ(w.clstArea->item(0)->text(), QStringLiteral("北海道"));
  EXPECT_EQ(CheckMarks(w.clstArea), std::string(47, '0'));
}

TEST_F(SelectionTest, ClearAsksFirstAndThenResetsEverything) {
  auto& w = *window;
  UserChoose(w.cmbArea, 13);
  UserClick(w.chkArea);
  UserClick(w.chkCtgr);
  UserClick(w.chkSave);
  UserToggle(w.clstCtgr, 4);  // leaves chkCtgr off and 47 genres on

  // Answering No must leave the combo, the area box and the history box as they were; the message
  // is recorded as title|text.
  prompts->AnswerQuestion(false);
  w.btnClear->click();
  EXPECT_EQ(prompts->Messages(),
            std::vector<std::string>{"変更確認|設定した条件を初期化します。\nよろしいですか？"});
  EXPECT_EQ(w.cmbArea->currentIndex(), 13);
  EXPECT_TRUE(w.chkArea->isChecked());
  EXPECT_TRUE(w.chkSave->isChecked());

  prompts->AnswerQuestion(true);
  w.btnClear->click();
  EXPECT_FALSE(w.chkArea->isChecked() || w.chkCtgr->isChecked() || w.chkSave->isChecked());
  EXPECT_EQ(w.cmbArea->currentIndex(), 0);
  EXPECT_EQ(w.clstArea->count(), 47);
  EXPECT_EQ(CheckMarks(w.clstArea), std::string(47, '0'));
  EXPECT_EQ(CheckMarks(w.clstCtgr), std::string(48, '0'));
  EXPECT_EQ(w.clstArea->currentRow(), 0);
  EXPECT_EQ(w.clstCtgr->currentRow(), 0);
  EXPECT_TRUE(w.clstArea->hasFocus());
  // [Config] is written only when the program ends (the start wrote only [Network]).
  EXPECT_EQ(ConfigValue("Save"), "<missing>");
  EXPECT_EQ(ConfigValue("Areasel"), "<missing>");
}

TEST_F(SelectionTest, RunSelectionIsTakenFromTheControls) {
  auto& w = *window;
  UserToggle(w.clstArea, 12);
  UserToggle(w.clstArea, 0);
  UserToggle(w.clstCtgr, 20);
  UserToggle(w.clstCtgr, 3);
  // Prefecture keys are rows plus one, in ascending order: rows 12 and 0 give {1, 13}. Genres come
  // out sorted by row: rows 20 and 3 give {3, 20}.
  RunSelection prefectures = w.TakeSelection();
  ASSERT_TRUE(std::holds_alternative<PrefectureSelection>(prefectures.areas));
  EXPECT_EQ(std::get<PrefectureSelection>(prefectures.areas).keys, (std::vector<int>{1, 13}));
  EXPECT_FALSE(prefectures.allGenres);
  EXPECT_EQ(prefectures.genres, (std::vector<int>{3, 20}));

  UserChoose(w.cmbArea, 13);
  UserToggle(w.clstArea, 2);
  UserToggle(w.clstArea, 0);
  // Setting every genre through the box makes the selection report allGenres instead of a list.
  UserClick(w.chkCtgr);
  RunSelection cities = w.TakeSelection();
  ASSERT_TRUE(std::holds_alternative<CitySelection>(cities.areas));
  EXPECT_EQ(std::get<CitySelection>(cities.areas).prefectureKey, 13);
  const std::vector<std::string> names = Store(Database()).CityList(13);
  // City names are trimmed with cp932::Trim and kept in list order, so rows 2 and 0 give names[0],
  // then names[2].
  EXPECT_EQ(std::get<CitySelection>(cities.areas).names,
            (std::vector<std::string>{cp932::Trim(names[0]), cp932::Trim(names[2])}));
  EXPECT_TRUE(cities.allGenres);
}

// While idle the status line says how long the selection's pauses take at least, renewed as
// the selection changes, and gives way again once nothing can run.
TEST_F(SelectionTest, TheStatusLineEstimatesTheSelectionsPauses) {
  auto& w = *window;
  const QString kSuffix = QStringLiteral("（待ち時間の目安）");
  UserChoose(w.cmbArea, 13);
  UserToggle(w.clstArea, FindItem(w.clstArea, QStringLiteral("千代田区")));
  // The wait gives any pending estimate time to show up; with no genre the status keeps its blank
  // text.
  QTest::qWait(300);
  EXPECT_EQ(w.lblStatus->text(), QStringLiteral("　　"));  // no genre yet
  UserToggle(w.clstCtgr, 13);
  ASSERT_TRUE(SpinUntil([&] { return w.lblStatus->text().endsWith(kSuffix); }));
  // The ward's postal codes once, and the listings of each pair: a few minutes a genre.
  const std::size_t targets = Store(Database()).TargetsByCity(13, {Sjis("千代田区")}).size();
  ASSERT_GT(targets, 0u);
  const QString oneGenre = w.lblStatus->text();
  EXPECT_EQ(oneGenre.toStdString(),
            zlv::PauseEstimateText(zlv::EstimatedPauseSeconds(targets, 1, 100)));
  UserToggle(w.clstCtgr, 20);
  // A second genre must change the text, and it is checked against a genre count of 2.
  ASSERT_TRUE(SpinUntil([&] { return w.lblStatus->text() != oneGenre; }));
  EXPECT_EQ(w.lblStatus->text().toStdString(),
            zlv::PauseEstimateText(zlv::EstimatedPauseSeconds(targets, 2, 100)));
  // With both genres off again, nothing can run, and the status returns to its blank text.
  UserToggle(w.clstCtgr, 13);
  UserToggle(w.clstCtgr, 20);
  ASSERT_TRUE(SpinUntil([&] { return w.lblStatus->text() == QStringLiteral("　　"); }));
}

}  // namespace
}  // namespace zlv::test
