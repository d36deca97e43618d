// zelvino --version answers without a window, also where no display can be opened.
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Forcing the xcb platform with no display set means any attempt to open the GUI fails, so passing
// shows --version answers before that.
TEST(WindowVersion, PrintsTheVersionWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  QProcess window;
  window.setProcessEnvironment(env);
  window.start(QStringLiteral(ZELVINO_EXE), {QStringLiteral("--version")});
  // Waits with no time limit; the assert also stops the test if the process never started.
  ASSERT_TRUE(window.waitForFinished(-1));
  EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(window.exitCode(), 0);
  // The whole output must be exactly one line, with nothing before or after it.
  EXPECT_EQ(window.readAllStandardOutput().toStdString(), std::string("zelvino ") + ZLV_VERSION + "\n");
  EXPECT_TRUE(window.readAllStandardError().isEmpty());
}

}  // namespace
