// No position is kept between runs: the window opens in the middle of its screen every time.
#include <gtest/gtest.h>
#include <QScreen>

#include "window_fixture.h"

namespace zlv::test {
namespace {

TEST_F(WindowTest, TheWindowOpensCentredOnItsScreenEveryTime) {
  InstallDatabase();
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    if (start == 1) {
      Open();
    } else {
      Reopen();
    }
    const QRect screen = window->screen()->availableGeometry();
    ASSERT_FALSE(screen.isEmpty());
    const QPoint offCentre = window->geometry().center() - screen.center();
    EXPECT_LE(offCentre.manhattanLength(), 1) << offCentre.x() << "," << offCentre.y();
  }
}

}  // namespace
}  // namespace zlv::test
