// The area and genre lists show whole rows only, in their designed places: the last row
// shown is never cut, at the top of the list or scrolled to its end.
#include <QFontMetrics>
#include <QListWidget>

#include "window_fixture.h"

namespace zlv::test {
namespace {

TEST_F(WindowTest, TheCheckListsShowWholeRowsOnly) {
  InstallDatabase();
  auto& w = Open();
  UserChoose(w.cmbArea, 13);  // a prefecture's cities: a list longer than the view
  const struct {
    QListWidget* list;
    QRect geometry;
  } lists[] = {{w.clstArea, {6, 34, 200, 244}}, {w.clstCtgr, {212, 34, 200, 324}}};
  for (const auto& each : lists) {
    QListWidget* list = each.list;
    SCOPED_TRACE(list->accessibleName().toStdString());
    EXPECT_EQ(list->geometry(), each.geometry);
    const int row = list->visualItemRect(list->item(0)).height();
    EXPECT_GE(row, QFontMetrics(list->font()).height());
    const int viewHeight = list->viewport()->height();
    EXPECT_EQ(viewHeight % row, 0) << viewHeight << " / " << row;
    // Less than a row of the list's height goes unused.
    EXPECT_GT(viewHeight, list->contentsRect().height() - row);
    ASSERT_GT(list->count() * row, viewHeight) << "the list must scroll";

    list->scrollToTop();
    EXPECT_EQ(list->visualItemRect(list->item(0)).top(), 0);
    list->scrollToBottom();
    EXPECT_EQ(list->visualItemRect(list->item(list->count() - 1)).bottom(), viewHeight - 1);
  }
}

}  // namespace
}  // namespace zlv::test
