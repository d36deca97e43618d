// A second start on a program folder brings the window already working on it forward: the
// window listens on a local socket named after its folder, the second start knocks once and
// ends. The socket lives only where no other user can make names: the user's runtime folder
// ($XDG_RUNTIME_DIR) when it is the user's alone, and a private folder /tmp/zelvino-UID made
// 0700 and checked before every use. The window listens in both, so that copies started with
// and without a runtime folder (cron, sudo -u, some ssh sessions) still find each other; a place
// another user has taken first is refused, never used. Both ends also check that the other end
// is a process of the same user.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Unizelvino {

// Where the sockets may live: the runtime folder (empty when unset) and the folder under which
// the private folder zelvino-UID is made (/tmp for the program; a test's own folder in tests).
struct RaisePlaces {
  std::filesystem::path runtimeFolder;
  std::filesystem::path sharedTemporary = "/tmp";
};

// This process's places: $XDG_RUNTIME_DIR and /tmp.
RaisePlaces ProcessRaisePlaces();

// The socket paths for programFolder, the runtime folder's first; only in folders that are the
// user's alone (made first when make is true); a path too long for a socket is left out. Why a
// place was refused is added to refused, when given.
std::vector<QString> RaiseSocketPaths(const std::filesystem::path& programFolder,
                                      const RaisePlaces& places, bool make,
                                      std::vector<std::string>* refused = nullptr);

// Shows, un-minimises, raises and activates window; where the desktop refuses to hand over the
// focus, the window asks for attention instead.
void BringForward(QWidget* window);

// Listens for second starts on behalf of window.
class WindowRaiseListener : public QObject {
 public:
  WindowRaiseListener(const std::filesystem::path& programFolder, QWidget* window,
                      const RaisePlaces& places = ProcessRaisePlaces());
  ~WindowRaiseListener() override;

  // Only while holding the program folder's lock: a name left behind by a killed window is
  // removed first, and with the lock held no live window can own it. False with errorString()
  // when no socket could be opened (the window works on, unreachable by a second start).
  bool Listen();
  QString errorString() const { return error_; }

 private:
  void TakeConnections(QLocalServer* server);

  std::filesystem::path programFolder_;
  RaisePlaces places_;
  QWidget* window_;
  std::vector<std::unique_ptr<QLocalServer>> servers_;
  QString error_;
};

// Asks the window listening for programFolder to come forward; false when none answered. A
// window that holds the lock but does not listen yet (still starting) gets a few seconds.
// Needs a QCoreApplication, no display.
bool AskWindowToRaise(const std::filesystem::path& programFolder,
                      const RaisePlaces& places = ProcessRaisePlaces());

}  // namespace Unizelvino
