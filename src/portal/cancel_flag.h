// The run's termination request as the parsers see it: they stop scanning a page once it is
// set. A null flag never asks to stop (parsers used outside a run).
#pragma once

#include <atomic>

namespace zlv {

using CancelFlag = std::atomic<bool>;

inline bool IsCancelled(const CancelFlag* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

}  // namespace zlv
