// Which requests get a fault, from the --faults RULES (grammar in README):
//   RULES = RULE *( ";" RULE )
//   RULE  = "path=" PREFIX ":" KINDS [ "*" COUNT ]      every (or the first COUNT) matching
//         / "rate=" NUMBER [ ":" KINDS ] [ "@" PREFIX ] each request with that probability
//   KINDS = KIND *( "|" KIND )
//   KIND  = "status" 3DIGIT [ ( "ra" / "rd" ) SECONDS ]   ("ra": Retry-After in seconds, "rd":
//           as an HTTP date that many seconds ahead; SECONDS 0..999999999, no leading zero)
//         / "empty" / "drop" / "cut" / "slow" / "stall" / "garbage"
//         / "huge" 1*4DIGIT (1..4096, no leading zero) / "endless" / "trailers" / "drip"
//         / "offsite" / "offsite307" / "nul" / "formula"
//         / "reshape" / "reshapeNoMenu" / "reshapeListing" / "reshapeAddress"
// Rules are tried in order; the first that fires decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::sim {

// How a status fault's Retry-After header gives the wait.
enum class RetryAfter { kNone, kSeconds, kDate };

struct Fault {
  std::string kind;                           // empty: no fault
  int status = 0;                             // for "status"
  RetryAfter retryAfter = RetryAfter::kNone;  // for "status"
  long retrySeconds = 0;                      // for "status" with a Retry-After
  int mebibytes = 0;                          // for "huge": the whole body's size
  std::string Name() const {
    if (kind == "status") {
      std::string name = kind + std::to_string(status);
      if (retryAfter == RetryAfter::kSeconds) name += "ra" + std::to_string(retrySeconds);
      if (retryAfter == RetryAfter::kDate) name += "rd" + std::to_string(retrySeconds);
      return name;
    }
    if (kind == "huge") return kind + std::to_string(mebibytes);
    return kind;
  }
};

class FaultPlan {
 public:
  FaultPlan() = default;
  // Throws std::invalid_argument naming the bad part.
  FaultPlan(std::string_view rules, std::uint64_t seed);

  // Not thread-safe: callers serialise.
  Fault Decide(long seq, std::string_view target);

 private:
  struct Rule {
    bool random = false;
    double rate = 1.0;
    std::string prefix;
    std::vector<Fault> kinds;
    long limit = -1;
    long used = 0;
  };
  std::vector<Rule> rules_;
  std::uint64_t seed_ = 0;
};

}  // namespace zlv::sim
