/*
 * Tests that the taskbar setters refuse before InitializeTaskbarAPI and afterwards emit launcher
 * entry Update signals on the private bus. A LauncherListener on its own named connection queues
 * each signal's URI and properties from its slot, and Next pumps the event loop until one is
 * queued. The no-bus case starts this same test binary again as a child with ZLV_NO_SESSION_BUS
 * set, so the child's bus address leads nowhere, and it checks initialization there.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QIcon>
#include <QProcess>
#include <QVariantMap>

#include "desktop/w7taskbar.h"
#include "taskbar_test_support.h"

namespace {

using namespace W7taskbar;

// Collects the launcher entry signals seen on the private bus.
class LauncherListener : public QObject {
  Q_OBJECT

 public:
  // The connection gets its own name, so it stays apart from the connection the code under test
  // opens; the match names only interface and member, so any sender and path is accepted.
  explicit LauncherListener(const QString& address)
      : bus_(QDBusConnection::connectToBus(address, QStringLiteral("listener"))) {
    bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                 QStringLiteral("Update"), this, SLOT(OnUpdate(QString, QVariantMap)));
  }
  // Drops the connection by the same name the constructor used, so the next listener connects
  // afresh under that name.
  ~LauncherListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }

  // Waits for the next signal; the deadline only keeps a broken bus from hanging the suite.
  bool Next(QString& uri, QVariantMap& properties) {
    // 60000 milliseconds; a working bus answers long before this.
    const QDeadlineTimer guard(60000);
    while (updates_.isEmpty() && !guard.hasExpired()) {
      // Signals reach OnUpdate only while events are processed, so without this loop the queue
      // would never fill; each pass waits at most 50 ms.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (updates_.isEmpty()) return false;
    // takeFirst hands signals out in arrival order, so each Next matches the setter call just
    // before it.
    std::tie(uri, properties) = updates_.takeFirst();
    return true;
  }

 public slots:
  void OnUpdate(const QString& uri, const QVariantMap& properties) {
    updates_.append({uri, properties});
  }

 private:
  QDBusConnection bus_;
  QList<std::pair<QString, QVariantMap>> updates_;
};

TEST(Taskbar, SettersRefuseUntilInitializedThenReachTheLauncherEntry) {
  // The child run that has no bus leaves the address empty and skips this test.
  if (zlv::test::PrivateBusAddress().isEmpty()) GTEST_SKIP() << "runs with the private bus";
  EXPECT_FALSE(SetTaskbarProgressValue(1, 2));
  EXPECT_FALSE(SetTaskbarProgressState(tbpsNormal));

  // The listener connects before initialization so that the first Update is not missed.
  LauncherListener listener(zlv::test::PrivateBusAddress());
  ASSERT_TRUE(InitializeTaskbarAPI());
  EXPECT_TRUE(InitializeTaskbarAPI());  // a second call keeps the first connection

  QString uri;
  QVariantMap properties;
  ASSERT_TRUE(SetTaskbarProgressValue(3, 4));
  ASSERT_TRUE(listener.Next(uri, properties));
  EXPECT_EQ(uri, QStringLiteral("application://zelvino.desktop"));
  // 3 of a total of 4 gives 3 / 4 = 0.75.
  EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), 0.75);
  EXPECT_TRUE(properties.value("progress-visible").toBool());

  ASSERT_TRUE(SetTaskbarProgressState(tbpsNone));
  ASSERT_TRUE(listener.Next(uri, properties));
  EXPECT_FALSE(properties.value("progress-visible").toBool());
  // The none state hides the bar and sends no progress value at all.
  EXPECT_FALSE(properties.contains("progress"));

  // Out-of-range values: a zero total shows nothing done, more than the total shows all done.
  ASSERT_TRUE(SetTaskbarProgressValue(5, 0));
  ASSERT_TRUE(listener.Next(uri, properties));
  EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), 0.0);
  ASSERT_TRUE(SetTaskbarProgressValue(9, 4));
  ASSERT_TRUE(listener.Next(uri, properties));
  EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), 1.0);

  // Even after initialization, the overlay setter reports false.
  EXPECT_FALSE(SetTaskbarOverlayIcon(QIcon(), QStringLiteral("x")));
}

// Without a session bus the taskbar is simply not there.
TEST(TaskbarWithoutBus, InitializeFailsAndSettersDoNothing) {
  // Only the parent takes this branch; the test body below runs in the child.
  if (!std::getenv("ZLV_NO_SESSION_BUS")) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZLV_NO_SESSION_BUS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The filter keeps the child to this suite, so the bus test is not run a second time.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TaskbarWithoutBus.*")});
    ASSERT_TRUE(child.waitForFinished(-1));
    // Exit code 0 means every test in the child passed; the child's output is shown on failure.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    return;
  }
  EXPECT_FALSE(InitializeTaskbarAPI());
  EXPECT_FALSE(SetTaskbarProgressState(tbpsNormal));
  EXPECT_FALSE(SetTaskbarProgressValue(1, 2));
}

}  // namespace

#include "taskbar_test.moc"
