// Widget tests on Qt's offscreen platform with a runtime folder of their own.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTranslator>
#include <cstdlib>

#include "app/app_setup.h"
#include "temp_dir.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  zlv::test::TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  // Taskbar progress stays off the user's desktop: no session bus here.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zlv-tests", 1);
  // The simulator and the closed test ports are on loopback: never through a proxy.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  QApplication app(argc, argv);
  // The application as the program sets it up, Qt's Japanese texts included.
  Unizelvino::SetUpApplication();
  QTranslator qtJapanese;
  Unizelvino::InstallQtJapanese(qtJapanese);
  return RUN_ALL_TESTS();
}
