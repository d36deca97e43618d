// No position is kept between runs: the window opens in the middle of its screen every time.
#include <gtest/gtest.h>
#include <QScreen>
#include <cstdlib>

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
    // The frame is not known before the window is shown: it may shift the window by its width.
    const QRect frame = window->frameGeometry();
    const QPoint offCentre = frame.center() - screen.center();
    EXPECT_LE(std::abs(offCentre.x()), frame.width() - window->width() + 1) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), frame.height() - window->height() + 1) << offCentre.y();
  }
}

}  // namespace
}  // namespace zlv::test
