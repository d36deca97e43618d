// The user's cancel reaching into a request in progress. Raised from any thread, it wakes the
// request's wait at once; the request in progress, and any request started later, fails as
// cancelled. Raising it is final.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace zlv {

class RequestCancel {
 public:
  void Raise() {
    raised_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (wake_) wake_();
  }
  bool Raised() const { return raised_.load(); }

  // The HTTP client's wait, woken by Raise while a request runs; an empty function when none.
  // Once this returns, the earlier function is no longer called.
  void SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
  }

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::function<void()> wake_;
};

}  // namespace zlv
