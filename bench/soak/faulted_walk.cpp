#include "faulted_walk.h"

#include <cstddef>
#include <cstdlib>

namespace zlv::soak {
namespace {

std::string Between(const std::string& text, const std::string& prefix, const std::string& end) {
  const std::string rest = text.substr(prefix.size());
  return rest.substr(0, rest.find(end));
}

// The outcomes of one kind of request, consumed in order.
class Outcomes {
 public:
  struct Outcome {
    bool failed = true;      // any fault but "slow"
    bool answered = false;   // a response came, whatever its status or body
    bool transient = false;  // asked again while tries are left
  };
  Outcomes(const std::vector<test::LoggedRequest>& log, const std::string& kind,
           const RetryRule& rule) {
    for (const test::LoggedRequest& r : log) {
      if (Classify(r).kind == kind)
        outcomes_.push_back({Failed(r), Answered(r), Transient(r, rule.retryMaxSeconds)});
    }
  }
  Outcome Next() { return next_ < outcomes_.size() ? outcomes_[next_++] : Outcome{}; }

 private:
  std::vector<Outcome> outcomes_;
  std::size_t next_ = 0;
};

// One request as the run makes it: asked, and asked again after each transient failure while
// retries are left. Returns the last try's outcome.
Outcomes::Outcome Ask(FaultedWalk& walk, const WalkedRequest& request, Outcomes& outcomes,
                      const RetryRule& rule) {
  Outcomes::Outcome outcome;
  for (int tries = 0; tries <= rule.retries; ++tries) {
    walk.requests.push_back(request);
    outcome = outcomes.Next();
    if (!outcome.transient) break;
  }
  return outcome;
}

}  // namespace

bool Failed(const test::LoggedRequest& request) {
  return request.fault != "none" && request.fault != "slow";
}

bool Answered(const test::LoggedRequest& request) {
  return request.fault != "drop" && request.fault != "cut" && request.fault != "stall";
}

bool Transient(const test::LoggedRequest& request, int retryMaxSeconds) {
  const std::string& fault = request.fault;
  if (fault == "drop" || fault == "cut" || fault == "stall") return true;
  if (fault.rfind("status", 0) != 0 || fault.size() < 9) return false;
  const int status = std::atoi(fault.substr(6, 3).c_str());
  if (status != 429 && status != 502 && status != 503 && status != 504) return false;
  // "ra" or "rd" and the seconds the server asks to wait.
  return fault.size() == 9 || std::atol(fault.substr(11).c_str()) <= retryMaxSeconds;
}

WalkedRequest Classify(const test::LoggedRequest& r) {
  if (r.method == "POST") return {"address", Between(r.body, "&zip=", "&")};
  if (r.target.rfind("/search/delivery/", 0) == 0)
    return {"listing", Between(r.target, "/search/delivery/", "/?")};
  if (r.target.rfind("/shopDetail/", 0) == 0) return {"detail", r.target.substr(12)};
  if (r.target.rfind("/PostanWs.aspx", 0) == 0) return {"postal", ""};
  return {"other", r.target};
}

FaultedWalk ReplayWalk(const sim::World& world, const sim::Selection& selection,
                       const std::vector<test::LoggedRequest>& log, const RetryRule& rule) {
  FaultedWalk walk;
  Outcomes answers(log, "address", rule), listings(log, "listing", rule),
      details(log, "detail", rule);
  std::set<std::string> read;  // listings by path, once answered (whole-genre run)
  std::set<std::string> seen;
  for (std::size_t row : sim::TargetRows(world.data(), selection)) {
    const std::string& postNum = world.data().posts()[row].postNum;
    if (Ask(walk, {"address", postNum}, answers, rule).failed) continue;
    const std::optional<sim::AddressAnswer> answer = world.Answer(postNum);
    if (!answer || answer->failure) continue;
    for (const sim::DeliveryArea& area : answer->areas) {
      if (read.count(area.areaCode)) continue;
      const Outcomes::Outcome listing = Ask(walk, {"listing", area.areaCode}, listings, rule);
      if (listing.answered) read.insert(area.areaCode);
      if (listing.failed) continue;
      const std::optional<sim::AreaRef> listed = world.ParseAreaCode(area.areaCode);
      if (!listed) continue;
      const std::size_t city = world.data().posts()[listed->row].city;
      for (int k : sim::TakenShops(world.Listing(*listed, -1))) {
        const std::string id = world.ShopId(city, k);
        if (!seen.insert(id).second) continue;
        walk.shops.push_back(id);
        if (Ask(walk, {"detail", id}, details, rule).failed) walk.failedDetail.insert(id);
      }
    }
  }
  // A postal-code request follows the detail page of the shop it is for; its last try counts.
  std::string lastDetail;
  for (const test::LoggedRequest& r : log) {
    const WalkedRequest request = Classify(r);
    if (request.kind == "detail") lastDetail = request.key;
    if (request.kind != "postal") continue;
    if (Failed(r)) {
      walk.failedPostal.insert(lastDetail);
    } else {
      walk.failedPostal.erase(lastDetail);
    }
  }
  return walk;
}

}  // namespace zlv::soak
