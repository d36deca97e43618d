#include "faulted_walk.h"

#include <cstddef>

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
    bool failed = true;     // any fault but "slow"
    bool answered = false;  // a response came, whatever its status or body
  };
  Outcomes(const std::vector<test::LoggedRequest>& log, const std::string& kind) {
    for (const test::LoggedRequest& r : log) {
      if (Classify(r).kind == kind) outcomes_.push_back({Failed(r), Answered(r)});
    }
  }
  Outcome Next() { return next_ < outcomes_.size() ? outcomes_[next_++] : Outcome{}; }
  bool NextFailed() { return Next().failed; }

 private:
  std::vector<Outcome> outcomes_;
  std::size_t next_ = 0;
};

}  // namespace

bool Failed(const test::LoggedRequest& request) {
  return request.fault != "none" && request.fault != "slow";
}

bool Answered(const test::LoggedRequest& request) {
  return request.fault != "drop" && request.fault != "cut" && request.fault != "stall";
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
                       const std::vector<test::LoggedRequest>& log) {
  FaultedWalk walk;
  Outcomes answers(log, "address"), listings(log, "listing"), details(log, "detail");
  std::set<std::string> read;  // listings by path, once answered (whole-genre run)
  std::set<std::string> seen;
  for (std::size_t row : sim::TargetRows(world.data(), selection)) {
    const std::string& postNum = world.data().posts()[row].postNum;
    walk.requests.push_back({"address", postNum});
    if (answers.NextFailed()) continue;
    const std::optional<sim::AddressAnswer> answer = world.Answer(postNum);
    if (!answer || answer->failure) continue;
    for (const sim::DeliveryArea& area : answer->areas) {
      if (read.count(area.areaCode)) continue;
      walk.requests.push_back({"listing", area.areaCode});
      const Outcomes::Outcome listing = listings.Next();
      if (listing.answered) read.insert(area.areaCode);
      if (listing.failed) continue;
      const std::optional<sim::AreaRef> listed = world.ParseAreaCode(area.areaCode);
      if (!listed) continue;
      const std::size_t city = world.data().posts()[listed->row].city;
      for (int k : sim::TakenShops(world.Listing(*listed, -1))) {
        const std::string id = world.ShopId(city, k);
        if (!seen.insert(id).second) continue;
        walk.requests.push_back({"detail", id});
        walk.shops.push_back(id);
        if (details.NextFailed()) walk.failedDetail.insert(id);
      }
    }
  }
  // A postal-code request follows the detail page of the shop it is for.
  std::string lastDetail;
  for (const test::LoggedRequest& r : log) {
    const WalkedRequest request = Classify(r);
    if (request.kind == "detail") lastDetail = request.key;
    if (request.kind == "postal" && Failed(r)) walk.failedPostal.insert(lastDetail);
  }
  return walk;
}

}  // namespace zlv::soak
