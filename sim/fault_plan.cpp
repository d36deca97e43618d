/*
 * Parses the --faults rule string into an ordered list of rules and, for each request, picks the
 * fault to inject. The constructor splits the rules on ';' and turns each into a Rule: a target
 * prefix, an optional firing limit or a random rate, and the faults that ParseKinds reads from its
 * KINDS part. Any malformed part throws std::invalid_argument. Decide walks the rules in order and
 * returns a fault from the first one that fires. It counts each firing in that rule's used field.
 * Both its rate draw and its pick come from a Draw keyed by the plan's seed, the request number
 * and the rule index.
 */
#include "sim/fault_plan.h"

#include <algorithm>
#include <stdexcept>

#include "sim/rng.h"

namespace zlv::sim {
namespace {

// Empty pieces are kept: "a||b" gives "a", "", "b", and an empty text gives one empty piece, which
// ParseKinds then refuses as an unknown kind.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// An empty text counts as not all digits, so every caller that uses it also demands at least one
// digit.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A leading zero is refused so that the name in the request log is the one in the rule.
int HugeMebibytes(std::string_view k) {
  // The checks run in order: AllDigits refuses an empty count ("huge" alone) before front() is
  // read, and the four-digit limit keeps stoi in range. For example, "huge512" gives 512, while
  // "huge0512" and "huge5000" throw.
  std::string_view count = k.substr(4);
  if (!AllDigits(count) || count.size() > 4 || count.front() == '0' ||
      std::stoi(std::string(count)) > 4096) {
    throw std::invalid_argument("huge needs a size of 1 to 4096 MiB: " + std::string(k));
  }
  return std::stoi(std::string(count));
}

// "status" 3DIGIT, then optionally "ra" or "rd" and the seconds of the Retry-After. A leading
// zero is refused here too.
Fault StatusFault(std::string_view k) {
  Fault f;
  f.kind = "status";
  // ParseKinds has already checked that positions 6 to 8 are digits, so stoi succeeds here. A
  // value below 100 can only come from a leading zero, as in "status042", and is refused.
  f.status = std::stoi(std::string(k.substr(6, 3)));
  if (f.status < 100) throw std::invalid_argument("bad status in fault kind: " + std::string(k));
  const std::string_view retry = k.substr(9);
  if (retry.empty()) return f;
  // At most two characters are skipped, so a one-character tail such as "status500r" leaves an
  // empty seconds part and then fails the "ra"/"rd" test instead of going out of range.
  const std::string_view seconds = retry.substr(std::min<std::size_t>(2, retry.size()));
  // With at most nine digits, the seconds fit in a long. A lone "0" is allowed, but "07" is not.
  // For example, "status503ra120" passes, while "status503ra" fails because its seconds part is
  // empty.
  if ((retry.substr(0, 2) != "ra" && retry.substr(0, 2) != "rd") || !AllDigits(seconds) ||
      seconds.size() > 9 || (seconds.size() > 1 && seconds.front() == '0')) {
    throw std::invalid_argument("status needs raSECONDS or rdSECONDS (0 to 999999999) after it: " +
                                std::string(k));
  }
  // The prefix test above leaves only 'a' or 'd' at this position.
  f.retryAfter = retry[1] == 'a' ? RetryAfter::kSeconds : RetryAfter::kDate;
  f.retrySeconds = std::stol(std::string(seconds));
  return f;
}

// Any piece starting with "huge" goes to HugeMebibytes, and a "status" piece without three digits
// falls through to the unknown-kind error.
std::vector<Fault> ParseKinds(std::string_view text) {
  std::vector<Fault> kinds;
  for (std::string_view k : Split(text, '|')) {
    Fault f;
    if (k.size() >= 9 && k.substr(0, 6) == "status" && AllDigits(k.substr(6, 3))) {
      f = StatusFault(k);
    } else if (k.substr(0, 4) == "huge") {
      f.kind = "huge";
      f.mebibytes = HugeMebibytes(k);
    } else if (k == "empty" || k == "drop" || k == "cut" || k == "slow" || k == "stall" ||
               k == "garbage" || k == "endless" || k == "trailers" || k == "drip" ||
               k == "offsite" || k == "offsite307" || k == "nul" || k == "formula" ||
               k == "reshape" || k == "reshapeNoMenu" || k == "reshapeListing" ||
               k == "reshapeAddress") {
      f.kind = std::string(k);
    } else {
      throw std::invalid_argument("unknown fault kind: " + std::string(k));
    }
    kinds.push_back(f);
  }
  return kinds;
}

}  // namespace

// Empty segments, for example from a trailing ';', are skipped. Rules keep their written order,
// which is the order Decide tries them in.
FaultPlan::FaultPlan(std::string_view rules, std::uint64_t seed) : seed_(seed) {
  for (std::string_view text : Split(rules, ';')) {
    if (text.empty()) continue;
    Rule rule;
    if (text.substr(0, 5) == "path=") {
      std::string_view rest = text.substr(5);
      // The last colon is taken, so the prefix may itself hold colons: "path=/a:b:status500*2"
      // gives prefix "/a:b", kinds "status500" and limit 2. An empty prefix is refused.
      std::size_t colon = rest.rfind(':');
      if (colon == std::string_view::npos || colon == 0) {
        throw std::invalid_argument("path rule needs PREFIX:KINDS: " + std::string(text));
      }
      rule.prefix = std::string(rest.substr(0, colon));
      std::string_view kinds = rest.substr(colon + 1);
      std::size_t star = kinds.find('*');
      if (star != std::string_view::npos) {
        try {
          // A count that stol cannot read at all is reported as a bad count for the whole rule.
          rule.limit = std::stol(std::string(kinds.substr(star + 1)));
        } catch (const std::exception&) {
          throw std::invalid_argument("bad count in: " + std::string(text));
        }
        kinds = kinds.substr(0, star);
      }
      rule.kinds = ParseKinds(kinds);
    } else if (text.substr(0, 5) == "rate=") {
      std::string_view rest = text.substr(5);
      // The '@' part is cut off first, so the colon search below only sees the rate and kinds.
      // Without '@', the prefix stays empty and matches every target.
      std::size_t at = rest.find('@');
      if (at != std::string_view::npos) {
        rule.prefix = std::string(rest.substr(at + 1));
        rest = rest.substr(0, at);
      }
      std::size_t colon = rest.find(':');
      try {
        rule.rate = std::stod(std::string(rest.substr(0, colon)));
      } catch (const std::exception&) {
        throw std::invalid_argument("bad rate in: " + std::string(text));
      }
      if (rule.rate < 0 || rule.rate > 1)
        throw std::invalid_argument("rate outside 0..1: " + std::string(text));
      // "rate=0.1" with no colon falls back to a mix of five kinds.
      rule.kinds = ParseKinds(colon == std::string_view::npos ? "status500|empty|drop|cut|garbage"
                                                              : rest.substr(colon + 1));
      rule.random = true;
    } else {
      throw std::invalid_argument("fault rule must start with path= or rate=: " +
                                  std::string(text));
    }
    rules_.push_back(std::move(rule));
  }
}

// Only the first matching rule that fires decides. A rule whose draw misses or whose limit is
// reached passes the request on to the next rule.
Fault FaultPlan::Decide(long seq, std::string_view target) {
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    Rule& rule = rules_[i];
    // This is a plain byte-prefix test on the undecoded target.
    if (target.substr(0, rule.prefix.size()) != rule.prefix) continue;
    Draw d(seed_, {0xFA17, static_cast<std::uint64_t>(seq), i});
    // The rule fires when the draw is under rate times a million, so a rate of 0.25 gives a
    // threshold of 250000.
    if (rule.random && d.Below(1000000) >= static_cast<int>(rule.rate * 1000000)) continue;
    // The limit is checked after the rate draw, so a miss never uses up the count. A limit of -1
    // means no limit.
    if (rule.limit >= 0 && rule.used >= rule.limit) continue;
    ++rule.used;
    return d.Pick(rule.kinds);
  }
  // An empty kind means no fault.
  return {};
}

}  // namespace zlv::sim
