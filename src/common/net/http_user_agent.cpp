/*
 * Hands each GET an identity drawn uniformly from kUserAgents by one process-wide picker, whose
 * generator is used only under its mutex.
 */
#include "common/net/http_user_agent.h"

namespace Unicommon::http_internal {

std::string_view UserAgentPicker::Next() {
  std::uniform_int_distribution<size_t> index(0, kUserAgents.size() - 1);
  std::lock_guard lock(mutex_);
  return kUserAgents[index(generator_)];
}

std::string_view NextGetUserAgent() {
  static UserAgentPicker picker;
  return picker.Next();
}

}  // namespace Unicommon::http_internal
