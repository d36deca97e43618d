// The per-user single-instance lock of the program, named after "Zelvino_Search". A lock left
// behind by a copy that died is taken over.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace Unizelvino {

// <runtime folder of the user>/Zelvino_Search.lock
QString InstanceLockPath();

// Holds the lock for its lifetime; Acquired() is false when another copy holds it.
class SingleInstance {
 public:
  SingleInstance();
  bool Acquired() const { return acquired_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  bool acquired_ = false;
};

}  // namespace Unizelvino
