// A second start on a program folder brings the window already working on it forward: the
// window listens on a local socket named after its folder, the second start knocks once and
// ends. The name depends on no environment variable beyond the temporary folder, so that copies
// started with and without a runtime folder still find each other.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>

class QWidget;

namespace Unizelvino {

// The socket's name for this user and program folder: short enough for a socket path.
QString WindowRaiseName(const std::filesystem::path& programFolder);

// Shows, un-minimises, raises and activates window; where the desktop refuses to hand over the
// focus, the window asks for attention instead.
void BringForward(QWidget* window);

// Listens for second starts on behalf of window.
class WindowRaiseListener : public QObject {
 public:
  WindowRaiseListener(const std::filesystem::path& programFolder, QWidget* window);

  // Only while holding the program folder's lock: a name left behind by a killed window is
  // removed first, and with the lock held no live window can own it. False with errorString()
  // when the socket cannot be opened (the window works on, unreachable by a second start).
  bool Listen();
  QString errorString() const { return server_.errorString(); }

 private:
  void TakeConnections();

  QLocalServer server_;
  QWidget* window_;
  QString name_;
};

// Asks the window listening for programFolder to come forward; false when none answered.
// Needs a QCoreApplication, no display.
bool AskWindowToRaise(const std::filesystem::path& programFolder);

}  // namespace Unizelvino
