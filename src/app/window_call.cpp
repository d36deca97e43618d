/*
 * Run hands body to Serve on the window's thread through pending_, blocks until Serve returns,
 * then takes whatever exception Serve caught and rethrows it on the worker's thread.
 */
#include "app/window_call.h"

#include <QMetaObject>
#include <utility>

namespace Unizelvino {

void WindowCall::Run(const std::function<void()>& body) {
  {
    std::lock_guard lock(mutex_);
    pending_ = &body;
    failure_ = nullptr;
  }
  // Called by name: nothing of ours travels inside Qt's event.
  QMetaObject::invokeMethod(this, "Serve", Qt::BlockingQueuedConnection);
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    pending_ = nullptr;
    failure = std::exchange(failure_, nullptr);
  }
  // Rethrown only after the lock is released, so the exception leaves the mutex free for the next
  // call.
  if (failure) std::rethrow_exception(failure);
}

void WindowCall::Serve() {
  const std::function<void()>* body = nullptr;
  {
    std::lock_guard lock(mutex_);
    body = pending_;
  }
  if (!body) return;
  std::exception_ptr failure;
  try {
    (*body)();
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
}

}  // namespace Unizelvino
