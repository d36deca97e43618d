/*
 * Turns requests into answers. Route dispatches by path to the page builders. SimService numbers
 * each request, asks the fault plan under its mutex which fault applies, logs the request with
 * that fault, and then either answers with an error or redirect, or routes normally and alters the
 * answer by fault kind. Handle attaches a callback that writes the timing line once the answer's
 * last byte has gone out. The helpers corrupt bodies or rewrite markup to imitate a changed portal
 * layout.
 */
#include "sim/router.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

#include "sim/pages.h"
#include "sim/rng.h"

namespace zlv::sim {
namespace {

constexpr std::string_view kAddressPath = "/addr/search_zip_api";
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

// Uses the first pair whose name equals the key exactly, so "inputWordsX=" does not match. It
// decodes '+' to a space and %XX to a byte, so "1%2B2+3" gives "1+2 3"; an absent key gives "". A
// % followed by no hex digit makes stoi throw, and Route turns that into a 400.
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

// Seeded by a fixed value and seq, so the same request number always gives the same bytes. The
// result is at least 512 bytes even for an empty body. Each byte is '<', '>' or a newline one time
// in twenty each, and otherwise any byte value, NUL included.
std::string Garbage(std::size_t size, long seq) {
  Draw d(0x6A7BA6E, {static_cast<std::uint64_t>(seq)});
  std::string out(std::max<std::size_t>(size, 512), '\0');
  for (char& c : out) {
    int roll = d.Below(20);
    c = roll == 0 ? '<' : roll == 1 ? '>' : roll == 2 ? '\n' : static_cast<char>(d.Below(256));
  }
  return out;
}

// The same target on "another host": localhost, which the server certificate names too, so a
// client that follows it gets real pages there. Raw, as the server's own head has no Location.
HttpResponse Offsite(const HttpRequest& req, int status) {
  // Only the host changes; the port the request came in on and its full target are kept.
  const std::string location = "https://localhost:" + std::to_string(req.localPort) + req.target;
  const std::string body =
      SimplePage("ページが移動しました", "<a href=\"" + location + "\">こちら</a>へ移動しました。");
  HttpResponse r;
  r.status = status;
  // The whole response is written raw and closes the connection.
  r.raw = "HTTP/1.1 " + std::to_string(status) +
          (status == 307 ? " Temporary Redirect" : " Found") + "\r\nLocation: " + location +
          "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return r;
}

// A NUL after every 16th byte: taking the NULs out gives the page back.
std::string WithNuls(const std::string& body) {
  // A 40-byte body becomes 16 + NUL + 16 + NUL + 8 = 42 bytes; a body of exactly 32 bytes also
  // gets a NUL after its last piece.
  std::string out;
  out.reserve(body.size() + body.size() / 16);
  for (std::size_t pos = 0; pos < body.size(); pos += 16) {
    const std::string_view piece = std::string_view(body).substr(pos, 16);
    out += piece;
    if (piece.size() == 16) out += '\0';
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The page as a portal that has changed its layout serves it: the shops of a listing as sections
// of another class, the detail page's menu link under another path and its item headings a
// level down. The count and the rest of the page stay.
std::string Reshaped(std::string body) {
  using Change = std::pair<std::string_view, std::string_view>;
  for (const auto& [from, to] :
       {Change{"<article", "<section"}, Change{"</article>", "</section>"},
        Change{"shoplist", "shopcard"}, Change{"/shop/menu/", "/shop/items/"}})
    ReplaceAll(body, from, to);
  // Only the items' headings: the page's other <h2> (reviews, footer) name no item anyway.
  constexpr std::string_view kItemHeading = "<h2 class=\"p-shop-info__ttl\">";
  // Turns the '2' of the opening tag and of its next "</h2>" into '3'. The search resumes at the
  // same spot, which no longer matches once the opening tag has changed.
  for (std::size_t at = body.find(kItemHeading); at != std::string::npos;
       at = body.find(kItemHeading, at)) {
    body[at + 2] = '3';
    const std::size_t end = body.find("</h2>", at);
    if (end == std::string::npos) break;
    body[end + 3] = '3';
  }
  return body;
}

// The detail page as the portal shows a shop without a menu: the name in the title stays, only
// its link goes.
std::string WithoutMenuLink(std::string body) {
  constexpr std::string_view kLink = "<a href=\"/shop/menu/";
  // Only the first menu link is touched: its opening tag and its "</a>" go, and the text inside
  // stays.
  const std::size_t start = body.find(kLink);
  if (start == std::string::npos) return body;
  const std::size_t open = body.find('>', start);
  const std::size_t close = body.find("</a>", open);
  if (open == std::string::npos || close == std::string::npos) return body;
  // The closing tag is erased first, so that start and open still point at the same bytes.
  body.erase(close, 4);
  body.erase(start, open + 1 - start);
  return body;
}

// A listing after a change of layout: the shops as in Reshaped, and the count no longer in its
// paragraph but in a block of another kind, so that neither can be read the old way.
std::string ReshapedListing(std::string body) {
  constexpr std::string_view kCount =
      "<p class=\"c-result-count flex justify-end items-center text-sm\">";
  constexpr std::string_view kUnit = "<span class=\"c-result-count__unit\">";
  // If the paragraph, the unit span or "</p>" is missing, the count is left as it is, but the
  // shops are still reshaped.
  const std::size_t start = body.find(kCount);
  const std::size_t unit = start == std::string::npos ? start : body.find(kUnit, start);
  const std::size_t end = unit == std::string::npos ? unit : body.find("</p>", unit);
  if (end != std::string::npos) {
    // The count is the text between the paragraph's opening tag and the unit span, for example
    // "1,234". The whole paragraph through "</p>" is then replaced.
    const std::string count = body.substr(start + kCount.size(), unit - start - kCount.size());
    body.replace(start, end + 4 - start,
                 "<div class=\"c-result-summary flex items-center text-sm\"><span "
                 "class=\"c-result-summary__count\">" +
                     count + "</span>件</div>");
  }
  ReplaceAll(body, "<article", "<section");
  ReplaceAll(body, "</article>", "</section>");
  ReplaceAll(body, "shoplist", "shopcard");
  return body;
}

// The address API after a change of its JSON: the keys the answer is read by renamed. The
// failure answer stays as it is, a legitimate answer in the old form.
std::string ReshapedAddress(std::string body) {
  if (body.find("\"dataType\":\"failure\"") != std::string::npos) return body;
  using Change = std::pair<std::string_view, std::string_view>;
  for (const auto& [from, to] :
       {Change{"\"dataType\":", "\"kind\":"}, Change{"\"address\":", "\"location\":"},
        Change{"\"position\":", "\"rank\":"}})
    ReplaceAll(body, from, to);
  return body;
}

// An HTTP date (IMF-fixdate) at least seconds ahead: the clock's second rounded up, so that
// a client never has less than the wait asked for.
std::string HttpDateAhead(long seconds) {
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::time_t when =
      static_cast<std::time_t>(std::chrono::ceil<std::chrono::seconds>(now).count() + seconds);
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[static_cast<std::size_t>(tm.tm_wday)].data(), tm.tm_mday,
                kMonths[static_cast<std::size_t>(tm.tm_mon)].data(), tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

// The path is the target before '?', and the query is what follows. The address API accepts only
// POST, and every other path only GET. Exceptions from the builders or from query decoding give a
// 400, and unknown paths give a 404.
HttpResponse Route(const World& world, const HttpRequest& req, Texts texts) {
  std::string_view target = req.target;
  std::string_view path = target.substr(0, target.find('?'));
  std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : "";
  bool get = req.method == "GET";
  try {
    if (path == kAddressPath) {
      if (req.method != "POST") return Page(405, SimplePage("Method Not Allowed", "POST only."));
      return Page(200, AddressAnswerJson(world, req.body), "application/json; charset=UTF-8");
    }
    if (!get) return Page(405, SimplePage("Method Not Allowed", "GET only."));
    if (path.substr(0, kListingPrefix.size()) == kListingPrefix) {
      std::string_view listingPath = path.substr(kListingPrefix.size());
      // One trailing slash is removed, so the same listing is served with or without it.
      if (!listingPath.empty() && listingPath.back() == '/') listingPath.remove_suffix(1);
      auto page = ListingPage(world, listingPath, texts);
      return page ? Page(200, std::move(*page)) : NotFound();
    }
    if (path.substr(0, kDetailPrefix.size()) == kDetailPrefix) {
      auto page = DetailPage(world, path.substr(kDetailPrefix.size()), texts);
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

SimService::SimService(const World& world, FaultPlan faults, std::unique_ptr<RequestLog> log,
                       std::unique_ptr<RequestTiming> timing)
    : world_(world), faults_(std::move(faults)), log_(std::move(log)), timing_(std::move(timing)) {}

HttpResponse SimService::Handle(const HttpRequest& req) {
  const long seq = ++seq_;
  HttpResponse response = Answer(req, seq);
  if (timing_) {
    // The callback copies the request's timing facts, so it does not use req after Handle returns;
    // it does use this, so the service must outlive the delivery.
    response.delivered = [this, timed = TimedRequest{seq, req.connectedAt, req.arrivedAt,
                                                     req.method, req.target}](auto lastByte) {
      timing_->Append(timed, lastByte);
    };
  }
  return response;
}

HttpResponse SimService::Answer(const HttpRequest& req, long seq) {
  Fault fault;
  {
    // faults_ is shared by concurrent handlers, so Decide runs under faultMutex_.
    std::lock_guard lock(faultMutex_);
    fault = faults_.Decide(seq, req.target);
  }
  // Logged before any answer is sent, so dropped or cut answers still have a record naming their
  // fault.
  if (log_) log_->Append(seq, req, fault.Name());
  // A status fault replaces the page entirely. Retry-After is added as seconds or as an HTTP date,
  // or not at all.
  if (fault.kind == "status") {
    HttpResponse error =
        Page(fault.status,
             SimplePage(std::to_string(fault.status) + " エラー",
                        "ただいまアクセスが集中しています。しばらくしてから再度お試しください。"));
    if (fault.retryAfter == RetryAfter::kSeconds)
      error.headerLines.push_back("Retry-After: " + std::to_string(fault.retrySeconds));
    if (fault.retryAfter == RetryAfter::kDate)
      error.headerLines.push_back("Retry-After: " + HttpDateAhead(fault.retrySeconds));
    return error;
  }
  if (fault.kind == "offsite") return Offsite(req, 302);
  if (fault.kind == "offsite307") return Offsite(req, 307);
  // The formula fault only changes the text mode given to Route.
  HttpResponse response =
      Route(world_, req, fault.kind == "formula" ? Texts::kFormulas : Texts::kPlain);
  const std::string_view path = std::string_view(req.target).substr(0, req.target.find('?'));
  // The remaining kinds change the body or the delivery of the routed answer. The reshape kinds
  // tied to one page leave answers for other paths untouched.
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
  } else if (fault.kind == "nul") {
    response.body = WithNuls(response.body);
  } else if (fault.kind == "reshape") {
    response.body = Reshaped(std::move(response.body));
  } else if (fault.kind == "reshapeNoMenu") {
    if (path.starts_with(kDetailPrefix)) response.body = WithoutMenuLink(std::move(response.body));
  } else if (fault.kind == "reshapeListing") {
    if (path.starts_with(kListingPrefix)) response.body = ReshapedListing(std::move(response.body));
  } else if (fault.kind == "reshapeAddress") {
    if (path == kAddressPath) response.body = ReshapedAddress(std::move(response.body));
  } else if (fault.kind == "huge") {
    // These kinds force 200 even when Route gave 404; the padded length is mebibytes shifted by
    // 20, so 3 gives 3145728 bytes.
    response.status = 200;
    response.delivery = Delivery::kHuge;
    response.paddedLength = static_cast<std::uint64_t>(fault.mebibytes) << 20;
  } else if (fault.kind == "endless") {
    response.status = 200;
    response.delivery = Delivery::kEndless;
  } else if (fault.kind == "trailers") {
    response.status = 200;
    response.delivery = Delivery::kTrailers;
  } else if (fault.kind == "drip") {
    response.delivery = Delivery::kDrip;
  }
  return response;
}

}  // namespace zlv::sim
