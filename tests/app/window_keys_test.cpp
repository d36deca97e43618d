// The window under the keyboard and the mouse as a Windows user expects it: Return and Enter
// press the focused button, the focus is back on the start button after a run or a cancel, a
// click on an item's check box highlights the item, the area drop-down opens 20 rows, and the
// lists, the hint picture and the window carry names and an icon.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include "fake_web.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

using Unizelvino::TFrmMain;

class WindowKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    InstallDatabase();
    WriteNetwork("PortalRoot", "https://127.0.0.1:9");
    WriteNetwork("PauseScale", "0");
    Open();
    QApplication::setActiveWindow(window.get());
  }
  void SelectOneTownAndGenre() {
    UserChoose(window->cmbArea, 13);
    UserToggle(window->clstArea, FindItem(window->clstArea, QStringLiteral("利島村")));
    UserToggle(window->clstCtgr, 0);
  }
  // The user presses the start button with the keyboard; the save dialog gives a name.
  void StartFromTheKeyboard() {
    prompts->AnswerSave(QString::fromStdString((home.path() / "out").string()));
    window->btnAction->setFocus();
    QTest::keyClick(window->btnAction, Qt::Key_Space);
  }
  bool SpinUntilIdle() {
    return SpinUntil([&] { return !window->WorkerAlive() && window->btnAction->isEnabled(); });
  }
};

TEST_F(WindowKeysTest, ReturnAndEnterPressTheFocusedButton) {
  const struct {
    QPushButton* TFrmMain::*button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* prompt;
  } cases[] = {
      {&TFrmMain::btnAction, Qt::Key_Return, Qt::NoModifier,
       "Error|取得する配達地域を１つ以上選択してください。"},
      {&TFrmMain::btnAction, Qt::Key_Enter, Qt::KeypadModifier,
       "Error|取得する配達地域を１つ以上選択してください。"},
      {&TFrmMain::btnClear, Qt::Key_Return, Qt::NoModifier,
       "変更確認|設定した条件を初期化します。\nよろしいですか？"},
      {&TFrmMain::btnClear, Qt::Key_Enter, Qt::KeypadModifier,
       "変更確認|設定した条件を初期化します。\nよろしいですか？"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    prompts->ClearLog();
    if (c.button == &TFrmMain::btnClear) prompts->AnswerQuestion(false);
    QPushButton* button = window.get()->*c.button;
    button->setFocus();
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_EQ(prompts->Messages(), std::vector<std::string>{c.prompt});
  }
}

// Disabling the focused start button for the run moves the focus along; at the end it comes
// back to the start button, not to the check-all box where a Space would tick every area.
TEST_F(WindowKeysTest, FocusIsBackOnTheStartButtonAfterARunAndAfterACancel) {
  SelectOneTownAndGenre();
  window->makeFetcher = [] { return std::make_unique<EmptyPageFetcher>(); };
  StartFromTheKeyboard();
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(prompts->Messages().back().rfind(
                "検索終了|条件に該当する店舗情報は見つかりませんでした。\n\n0 件を ", 0),
            0u);
  EXPECT_EQ(QApplication::focusWidget(), window->btnAction);

  auto gate = std::make_shared<Gate>();
  window->makeFetcher = [gate] { return std::make_unique<StuckFetcher>(gate); };
  StartFromTheKeyboard();
  ASSERT_TRUE(SpinUntil([&] { return gate->Reached(); }));
  prompts->AnswerQuestion(true);
  window->btnCancel->setFocus();
  QTest::keyClick(window->btnCancel, Qt::Key_Return);
  gate->Open();
  ASSERT_TRUE(SpinUntilIdle());
  EXPECT_EQ(QApplication::focusWidget(), window->btnAction);
}

TEST_F(WindowKeysTest, ClickingAnItemsCheckBoxChecksAndHighlightsTheItem) {
  for (QListWidget* list : {window->clstArea, window->clstCtgr}) {
    SCOPED_TRACE(list->accessibleName().toStdString());
    list->setCurrentRow(0);
    QListWidgetItem* item = list->item(5);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text();
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(item->checkState(), Qt::Checked);
    EXPECT_EQ(list->currentRow(), 5);
    EXPECT_TRUE(item->isSelected());
  }
}

TEST_F(WindowKeysTest, AreaDropDownOpensTwentyRows) {
  QComboBox* combo = window->cmbArea;
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(view->isVisible());
  const int rowHeight = view->sizeHintForRow(0);
  ASSERT_GT(rowHeight, 0);
  EXPECT_NEAR(view->viewport()->height() / static_cast<double>(rowHeight), 20.0, 0.5);
  EXPECT_LT(view->window()->height(), 22 * rowHeight);
  combo->hidePopup();
}

TEST_F(WindowKeysTest, ListsAndTheHintPictureHaveNamesAndTheWindowItsIcon) {
  EXPECT_EQ(window->clstArea->accessibleName(), QStringLiteral("配達地域"));
  EXPECT_EQ(window->clstCtgr->accessibleName(), QStringLiteral("ジャンル"));
  EXPECT_EQ(window->img01->accessibleName(),
            QStringLiteral("「一度出力した店舗情報は除く」の説明"));
  EXPECT_EQ(window->img01->accessibleDescription(), window->img01->toolTip());
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_EQ(window->windowIcon().pixmap(48).width(), 48);
}

}  // namespace
}  // namespace zlv::test
