// Progress on the program's taskbar / dock button. On Linux the button is reached through the
// LauncherEntry D-Bus signal, addressed by the program's desktop file id
// (QGuiApplication::desktopFileName). Every setter does nothing and returns false until
// InitializeTaskbarAPI has succeeded.
#pragma once

#include <QString>
#include <cstdint>

class QIcon;

namespace W7taskbar {

enum TTaskBarProgressState {
  tbpsNone,
  tbpsIndeterminate,
  tbpsNormal,
  tbpsError,
  tbpsPaused,
};

// True when the taskbar can be reached (already, or after this call): a session bus is there.
bool InitializeTaskbarAPI();
// True when the state was handed to the taskbar.
bool SetTaskbarProgressState(TTaskBarProgressState state);
// True when the value was handed to the taskbar.
bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total);
// The launcher entry has no overlay icons: false, nothing sent.
bool SetTaskbarOverlayIcon(const QIcon& icon, const QString& description);

// "application://<desktop file id>.desktop", the address of the program's launcher entry.
QString LauncherEntryUri();

}  // namespace W7taskbar
