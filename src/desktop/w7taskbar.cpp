/*
 * Sends progress to the program's launcher entry as LauncherEntry "Update" D-Bus signals.
 * InitializeTaskbarAPI stores the session connection, and SendUpdate sends only through that
 * stored connection, so every setter returns false until initialization has succeeded. Each signal
 * carries the entry's URI and a map holding only the properties being changed.
 */
#include "desktop/w7taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>
#include <optional>

namespace W7taskbar {
namespace {

constexpr const char* kObjectPath = "/com/zelvino/LauncherEntry";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

// Set once the session bus was found; lives until the program ends.
std::optional<QDBusConnection>& TaskbarBus() {
  // Function-local static: once it is set, later InitializeTaskbarAPI calls return true without
  // asking for the bus again.
  static std::optional<QDBusConnection> bus;
  return bus;
}

bool SendUpdate(const QVariantMap& properties) {
  auto& bus = TaskbarBus();
  if (!bus) return false;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, "Update");
  // The URI comes first and the property map second.
  signal << LauncherEntryUri() << properties;
  return bus->send(signal);
}

}  // namespace

QString LauncherEntryUri() {
  QString id = QGuiApplication::desktopFileName();
  if (id.isEmpty()) id = QCoreApplication::applicationName();
  return "application://" + id + ".desktop";
}

bool InitializeTaskbarAPI() {
  auto& bus = TaskbarBus();
  if (bus) return true;
  QDBusConnection session = QDBusConnection::sessionBus();
  // A session that is not connected leaves bus empty, so a later call tries again.
  if (session.isConnected()) bus = session;
  return bus.has_value();
}

bool SetTaskbarProgressState(TTaskBarProgressState state) {
  // The launcher entry knows only "progress shown" or not; every state but none shows it.
  bool visible = false;
  switch (state) {
    case tbpsIndeterminate:
    case tbpsNormal:
    case tbpsError:
    case tbpsPaused:
      visible = true;
      break;
    case tbpsNone:
    default:
      visible = false;
      break;
  }
  return SendUpdate({{"progress-visible", visible}});
}

bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
  // A zero total gives 0.0 instead of dividing by zero; 3 of 4 gives 0.75, and 5 of 4 is clamped
  // to 1.0.
  double fraction = total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
  if (fraction > 1.0) fraction = 1.0;
  // Sending a value also makes progress visible, even after tbpsNone hid it.
  return SendUpdate({{"progress", fraction}, {"progress-visible", true}});
}

bool SetTaskbarOverlayIcon(const QIcon& /*icon*/, const QString& /*description*/) { return false; }

}  // namespace W7taskbar
