// The browser identities the two requests present to the servers.
#pragma once

#include <array>
#include <mutex>
#include <random>
#include <string_view>

namespace Unicommon::http_internal {

inline constexpr std::array<std::string_view, 5> kUserAgents = {
    "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36 Edge/15.15063",
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/52.0.2743.116 Safari/537.36 Edge/15.15063",
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/51.0.2704.79 Safari/537.36 Edge/14.14393",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/64.0.3282.140 Safari/537.36 Edge/17.17134",
    "Mozilla/5.0 (Windows NT 5.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/58.0.3029.110 Safari/537.36 Edge/16.16299",
};

// The form POST always presents the last identity.
inline constexpr std::string_view kPostUserAgent = kUserAgents[4];

// Uniform picks from a generator that is never seeded, so that every program start draws
// the same sequence. Safe to share between threads.
class UserAgentPicker {
 public:
  std::string_view Next();

 private:
  std::mutex mutex_;
  std::minstd_rand generator_;
};

// The process-wide picker behind every GET.
std::string_view NextGetUserAgent();

}  // namespace Unicommon::http_internal
