// The desktop tests talk to a session bus of their own (a private dbus-daemon), so that the
// launcher entry signal can be watched without touching the user's desktop. Started with
// ZLV_NO_SESSION_BUS set, they run against an address where no bus listens.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>

#include "taskbar_test_support.h"

namespace {

QString StartPrivateBus(QProcess& daemon) {
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
  if (!daemon.waitForStarted() || !daemon.waitForReadyRead()) return {};
  return QString::fromUtf8(daemon.readLine()).trimmed();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QProcess daemon;
  if (std::getenv("ZLV_NO_SESSION_BUS")) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zlv-no-bus", 1);
  } else {
    const QString address = StartPrivateBus(daemon);
    if (address.isEmpty()) {
      fprintf(stderr, "desktop_tests: could not start dbus-daemon\n");
      return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
    zlv::test::PrivateBusAddress() = address;
  }
  QGuiApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("zelvino"));
  const int result = RUN_ALL_TESTS();
  if (daemon.state() != QProcess::NotRunning) {
    daemon.terminate();
    daemon.waitForFinished();
  }
  return result;
}
