#include "app/single_instance.h"

#include <unistd.h>
#include <QDir>
#include <QStandardPaths>

namespace Unizelvino {

QString InstanceLockPath() {
  // Without a runtime folder the shared temporary folder is used, the user id keeping the lock
  // per user (asking Qt for the runtime folder then would print a warning).
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("Zelvino_Search-%1.lock").arg(static_cast<qulonglong>(getuid())));
  }
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return QDir(folder).filePath(QStringLiteral("Zelvino_Search.lock"));
}

SingleInstance::SingleInstance() : lock_(std::make_unique<QLockFile>(InstanceLockPath())) {
  // Stale time 0: only a holder that is no longer alive loses the lock, however old it is.
  lock_->setStaleLockTime(0);
  acquired_ = lock_->tryLock(0);
}

}  // namespace Unizelvino
