#include "app/window_raise.h"

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <system_error>

namespace Unizelvino {
namespace {

const QByteArray kRaiseMessage = QByteArrayLiteral("raise\n");

// The second start ends at once; a window that does not take the knock within this is stuck,
// and waiting longer would not help the user.
constexpr int kKnockWaitMs = 1000;

// Activation is answered asynchronously by the window manager; this is how long it gets before
// the window asks for attention instead.
constexpr int kActivationWaitMs = 300;

// sockaddr_un holds 108 bytes with the terminating zero; Qt puts a relative name into the
// temporary folder.
constexpr qsizetype kSocketPathMax = 107;

}  // namespace

QString WindowRaiseName(const std::filesystem::path& programFolder) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
  if (error) folder = std::filesystem::absolute(programFolder, error);
  if (error) folder = programFolder;
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(16);
  // The user's ID keeps users apart in a shared /tmp: another user's stale socket there cannot
  // be removed, and must not take this user's name.
  const QString name = QStringLiteral("zelvino-%1-%2").arg(::getuid()).arg(QLatin1String(hash));
  if (QDir::tempPath().toLocal8Bit().size() + 1 + name.size() <= kSocketPathMax) return name;
  // A temporary folder too deep for a socket path: both sides fall back to the same place.
  return QStringLiteral("/tmp/") + name;
}

void BringForward(QWidget* window) {
  if (window->isHidden()) window->show();
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->raise();
  window->activateWindow();
  QTimer::singleShot(kActivationWaitMs, window, [window] {
    if (!window->isActiveWindow()) QApplication::alert(window);
  });
}

WindowRaiseListener::WindowRaiseListener(const std::filesystem::path& programFolder,
                                         QWidget* window)
    : window_(window), name_(WindowRaiseName(programFolder)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &WindowRaiseListener::TakeConnections);
}

bool WindowRaiseListener::Listen() {
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void WindowRaiseListener::TakeConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QPointer<QWidget> window = window_;
    const auto read = [socket, window] {
      // Anything but the knock, or more than it, is not from a second start: ignored.
      if (socket->bytesAvailable() < kRaiseMessage.size()) return;
      const QByteArray message = socket->read(kRaiseMessage.size());
      socket->abort();
      if (message != kRaiseMessage || !window) return;
      BringForward(window);
      std::fprintf(stderr, "zelvino: 別の起動を受けてウィンドウを前面に出しました\n");
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    // The knock may have arrived with the connection, before readyRead was connected.
    read();
  }
}

bool AskWindowToRaise(const std::filesystem::path& programFolder) {
  QLocalSocket socket;
  socket.connectToServer(WindowRaiseName(programFolder));
  if (!socket.waitForConnected(kKnockWaitMs)) return false;
  socket.write(kRaiseMessage);
  const bool sent = socket.waitForBytesWritten(kKnockWaitMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kKnockWaitMs);
  return sent;
}

}  // namespace Unizelvino
