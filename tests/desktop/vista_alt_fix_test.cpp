#include <gtest/gtest.h>
#include <QGuiApplication>

#include "desktop/vista_alt_fix.h"

namespace {

using Vistaaltfixunit::TVistaAltFix;

// The redraw fault is a themed-Windows one: here the component exists, keeps its interface and
// does nothing.
TEST(VistaAltFix, IsInertOffWindows) {
  QObject owner;
  auto* fix = new TVistaAltFix(&owner);
  EXPECT_TRUE(fix->RepaintAll);
  EXPECT_TRUE(fix->property("RepaintAll").toBool());
  EXPECT_FALSE(TVistaAltFix::VistaWithTheme());
  EXPECT_FALSE(fix->Active());
  fix->ApplicationEventsIdle();  // no records, nothing to do
  EXPECT_EQ(fix->parent(), &owner);
}

}  // namespace
