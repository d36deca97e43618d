/*
 * Runs the zlv-sim executable from the build's bin folder as a child process, passing it the
 * folder and the database. The constructor blocks until the server prints its root URL line, and
 * the destructor stops the process.
 */
#include "sim_server.h"

namespace zlv::test {

SimServer::SimServer(const std::filesystem::path& folder, const std::filesystem::path& database)
    : folder_(folder) {
  std::filesystem::create_directories(folder);
  const QString exe =
      QString::fromStdString((std::filesystem::path(ZLV_BUILD_DIR) / "bin" / "zlv-sim").string());
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(exe, {QStringLiteral("--dir"), QString::fromStdString(folder.string()),
                       QStringLiteral("--db"), QString::fromStdString(database.string())});
  if (!process_.waitForStarted(-1)) return;
  // The first line is the root URL, printed once the server accepts connections.
  while (!process_.canReadLine()) {
    // If the process ends or fails before it prints a full line, rootUrl_ stays empty.
    if (!process_.waitForReadyRead(-1)) return;
  }
  rootUrl_ = process_.readLine().trimmed().toStdString();
}

SimServer::~SimServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(-1)) process_.kill();
}

}  // namespace zlv::test
