// A call the worker makes on the window's thread, waiting until it has run there. What the
// call needs and what it leaves behind (results, a thrown exception) change threads under a
// mutex of ours; Qt's blocking queued call only wakes the window's thread and makes the worker
// wait. The hand-over then holds by the C++ memory model alone, not by Qt's internals, and
// ThreadSanitizer can check it (it does not see the locks of a Qt that is not built with it).
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <mutex>

namespace Unizelvino {

class WindowCall : public QObject {
  Q_OBJECT

 public:
  // Lives on the thread that creates it: the window's.
  WindowCall() = default;

  // Worker's thread only: runs body on the window's thread and waits; rethrows here what it
  // threw there.
  void Run(const std::function<void()>& body);

 private slots:
  void Serve();

 private:
  std::mutex mutex_;
  const std::function<void()>* pending_ = nullptr;  // guarded by mutex_
  std::exception_ptr failure_;                      // guarded by mutex_
};

}  // namespace Unizelvino
