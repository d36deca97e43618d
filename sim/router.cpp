#include "sim/router.h"

#include "sim/pages.h"
#include "sim/rng.h"

namespace zlv::sim {
namespace {

constexpr std::string_view kListingPrefix = "/search/delivery/";
constexpr std::string_view kDetailPrefix = "/shopDetail/";
constexpr std::string_view kLookupPath = "/PostanWs.aspx";
constexpr std::string_view kSitePath = "/cgi-zip/zipcode.php";

HttpResponse Page(int status, std::string body, std::string type = "text/html; charset=UTF-8") {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(type);
  return r;
}

HttpResponse NotFound() {
  return Page(404, SimplePage("ページが見つかりません", "お探しのページは見つかりませんでした。"));
}

std::string QueryValue(std::string_view query, std::string_view key) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (pair.substr(0, key.size()) == key && pair.size() > key.size() && pair[key.size()] == '=') {
      std::string out;
      std::string_view v = pair.substr(key.size() + 1);
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '+') {
          out += ' ';
        } else if (v[i] == '%' && i + 2 < v.size()) {
          out += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        } else {
          out += v[i];
        }
      }
      return out;
    }
    start = end + 1;
  }
  return "";
}

std::string Garbage(std::size_t size, long seq) {
  Draw d(0x6A7BA6E, {static_cast<std::uint64_t>(seq)});
  std::string out(std::max<std::size_t>(size, 512), '\0');
  for (char& c : out) {
    int roll = d.Below(20);
    c = roll == 0 ? '<' : roll == 1 ? '>' : roll == 2 ? '\n' : static_cast<char>(d.Below(256));
  }
  return out;
}

}  // namespace

HttpResponse Route(const World& world, const HttpRequest& req) {
  std::string_view target = req.target;
  std::string_view path = target.substr(0, target.find('?'));
  std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : "";
  bool get = req.method == "GET";
  try {
    if (path == "/addr/search_zip_api") {
      if (req.method != "POST") return Page(405, SimplePage("Method Not Allowed", "POST only."));
      return Page(200, AddressAnswerJson(world, req.body), "application/json; charset=UTF-8");
    }
    if (!get) return Page(405, SimplePage("Method Not Allowed", "GET only."));
    if (path.substr(0, kListingPrefix.size()) == kListingPrefix) {
      std::string_view listingPath = path.substr(kListingPrefix.size());
      if (!listingPath.empty() && listingPath.back() == '/') listingPath.remove_suffix(1);
      auto page = ListingPage(world, listingPath);
      return page ? Page(200, std::move(*page)) : NotFound();
    }
    if (path.substr(0, kDetailPrefix.size()) == kDetailPrefix) {
      auto page = DetailPage(world, path.substr(kDetailPrefix.size()));
      return page ? Page(200, std::move(*page)) : NotFound();
    }
    if (path == kLookupPath) {
      return Page(200, PostalLookupAnswer(world, QueryValue(query, "inputWords")),
                  "text/xml; charset=utf-8");
    }
    if (path == kSitePath) return Page(200, PostalSitePage(world, query));
    if (path == "/") return Page(200, SimplePage("Zelvino", "フードデリバリーのZelvino"));
  } catch (const std::exception&) {
    return Page(400, SimplePage("Bad Request", "リクエストが正しくありません。"));
  }
  return NotFound();
}

SimService::SimService(const World& world, FaultPlan faults, std::unique_ptr<RequestLog> log)
    : world_(world), faults_(std::move(faults)), log_(std::move(log)) {}

HttpResponse SimService::Handle(const HttpRequest& req) {
  long seq = ++seq_;
  Fault fault;
  {
    std::lock_guard lock(faultMutex_);
    fault = faults_.Decide(seq, req.target);
  }
  if (log_) log_->Append(seq, req, fault.Name());
  if (fault.kind == "status") {
    return Page(
        fault.status,
        SimplePage(std::to_string(fault.status) + " エラー",
                   "ただいまアクセスが集中しています。しばらくしてから再度お試しください。"));
  }
  HttpResponse response = Route(world_, req);
  if (fault.kind == "empty") {
    response.body.clear();
  } else if (fault.kind == "garbage") {
    response.body = Garbage(response.body.size(), seq);
  } else if (fault.kind == "drop") {
    response.delivery = Delivery::kDrop;
  } else if (fault.kind == "cut") {
    response.delivery = Delivery::kCut;
  } else if (fault.kind == "slow") {
    response.delivery = Delivery::kSlow;
  } else if (fault.kind == "stall") {
    response.delivery = Delivery::kStall;
  }
  return response;
}

}  // namespace zlv::sim
