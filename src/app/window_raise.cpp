#include "app/window_raise.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/private_folder.h"

namespace Unizelvino {
namespace {

const QByteArray kRaiseMessage = QByteArrayLiteral("raise\n");

// The second start ends at once; a window that does not take the knock within this is stuck,
// and waiting longer would not help the user.
constexpr int kKnockWaitMs = 1000;

// A window holds the lock from its first moment but listens only once it is built: a second
// start this close to the first knocks again for this long.
constexpr int kStartingWindowWaitMs = 3000;
constexpr int kKnockAgainMs = 100;

// Activation is answered asynchronously by the window manager; this is how long it gets before
// the window asks for attention instead.
constexpr int kActivationWaitMs = 300;

// sockaddr_un holds 108 bytes with the terminating zero.
constexpr qsizetype kSocketPathMax = 107;

// The socket's name in its folder: the program folder's, however that folder is written.
std::string SocketName(const std::filesystem::path& programFolder) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
  if (error) folder = std::filesystem::absolute(programFolder, error);
  if (error) folder = programFolder;
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(16);
  return "zelvino-" + hash.toStdString();
}

// Whether the process at the other end of a connected local socket is this user's.
bool PeerIsThisUser(qintptr descriptor) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  return descriptor >= 0 &&
         ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         size == sizeof peer && peer.uid == ::geteuid();
}

bool Knock(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kKnockWaitMs)) return false;
  // A listener of another user's never hears the knock.
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return false;
  }
  socket.write(kRaiseMessage);
  const bool sent = socket.waitForBytesWritten(kKnockWaitMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kKnockWaitMs);
  return sent;
}

}  // namespace

RaisePlaces ProcessRaisePlaces() {
  RaisePlaces places;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) places.runtimeFolder = runtime;
  return places;
}

std::vector<QString> RaiseSocketPaths(const std::filesystem::path& programFolder,
                                      const RaisePlaces& places, bool make,
                                      std::vector<std::string>* refused) {
  std::vector<std::filesystem::path> folders;
  // A relative runtime folder is invalid and ignored, as the base-directory rules say.
  if (places.runtimeFolder.is_absolute()) folders.push_back(places.runtimeFolder);
  folders.push_back(places.sharedTemporary / ("zelvino-" + std::to_string(::geteuid())));
  std::vector<QString> paths;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const bool own = i + 1 == folders.size();
    const std::string problem =
        own && make ? zlv::MakePrivateFolder(folders[i]) : zlv::PrivateFolderProblem(folders[i]);
    if (!problem.empty()) {
      if (refused) refused->push_back(problem);
      continue;
    }
    const QString path = QString::fromStdString((folders[i] / SocketName(programFolder)).string());
    if (path.toLocal8Bit().size() <= kSocketPathMax) paths.push_back(path);
  }
  return paths;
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
                                         QWidget* window, const RaisePlaces& places)
    : programFolder_(programFolder), places_(places), window_(window) {}

WindowRaiseListener::~WindowRaiseListener() = default;

bool WindowRaiseListener::Listen() {
  std::vector<std::string> refused;
  for (const QString& path : RaiseSocketPaths(programFolder_, places_, true, &refused)) {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
      refused.push_back(path.toStdString() + ": " + server->errorString().toStdString());
      continue;
    }
    QLocalServer* listening = server.get();
    connect(listening, &QLocalServer::newConnection, this,
            [this, listening] { TakeConnections(listening); });
    servers_.push_back(std::move(server));
  }
  error_.clear();
  for (const std::string& reason : refused) {
    if (!error_.isEmpty()) error_ += QStringLiteral("; ");
    error_ += QString::fromStdString(reason);
  }
  return !servers_.empty();
}

void WindowRaiseListener::TakeConnections(QLocalServer* server) {
  while (QLocalSocket* socket = server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      continue;
    }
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

bool AskWindowToRaise(const std::filesystem::path& programFolder, const RaisePlaces& places) {
  const QDeadlineTimer starting(kStartingWindowWaitMs);
  for (;;) {
    for (const QString& path : RaiseSocketPaths(programFolder, places, false)) {
      if (Knock(path)) return true;
    }
    if (starting.hasExpired()) return false;
    QThread::msleep(kKnockAgainMs);
  }
}

}  // namespace Unizelvino
