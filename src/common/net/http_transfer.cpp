#include "common/net/http_transfer.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "common/net/http_failure.h"
#include "common/net/http_response_file.h"
#include "common/net/url.h"

namespace Unicommon::http_internal {
namespace {

constexpr int kMaxRedirects = 10;
constexpr int kPollMs = 1000;  // the wait is woken early by a cancel; this only bounds it

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

size_t WriteBody(char* data, size_t, size_t size, void* file) {
  return static_cast<ResponseFile*>(file)->Append(data, size) ? size : 0;
}

// libcurl keeps every header and trailer line it is given, and they count neither as body (the
// MaxPageKB cap) nor as progress (the stall check): without a bound of their own, an answer
// that sends trailer lines without end fills memory. The bound holds for the request, every
// hop together, so that a chain of redirects cannot multiply it.
constexpr size_t kMaxHeaderBytes = 256 * 1024;

struct HeaderBytes {
  size_t seen = 0;
  bool overLimit = false;
};

size_t CountHeader(char*, size_t, size_t size, void* bytes) {
  auto& headers = *static_cast<HeaderBytes*>(bytes);
  if (size > kMaxHeaderBytes - headers.seen) {
    headers.overLimit = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  headers.seen += size;
  return size;
}

zlv::RequestOutcome HeaderTooLarge() {
  return {zlv::Outcome::kTooLarge, 0, -1,
          "ヘッダーと付属行、上限 " + std::to_string(kMaxHeaderBytes / 1024) + " KB"};
}

// Registers the wake-up of this wait with the cancel for as long as the wait lasts.
class WakeOnCancel {
 public:
  WakeOnCancel(zlv::RequestCancel* cancel, CURLM* multi) : cancel_(cancel) {
    if (cancel_) cancel_->SetWake([multi] { curl_multi_wakeup(multi); });
  }
  ~WakeOnCancel() {
    if (cancel_) cancel_->SetWake({});
  }
  WakeOnCancel(const WakeOnCancel&) = delete;
  WakeOnCancel& operator=(const WakeOnCancel&) = delete;

 private:
  zlv::RequestCancel* cancel_;
};

bool Cancelled(const zlv::RequestCancel* cancel) { return cancel != nullptr && cancel->Raised(); }

zlv::RequestOutcome Cancelled() { return {zlv::Outcome::kCancelled, 0, -1, {}}; }

zlv::RequestOutcome Failure(zlv::Outcome kind, std::string detail) {
  return {kind, 0, -1, std::move(detail)};
}

// One hop: h is driven through a multi handle, so that a cancel can end the wait at once.
zlv::RequestOutcome Transfer(CURL* h, ResponseFile& file, HeaderBytes& headers,
                             zlv::RequestCancel* cancel) {
  char errorBuffer[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CountHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
  CURLcode result = CURLE_FAILED_INIT;
  bool cancelled = false;
  {
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (multi && curl_multi_add_handle(multi.get(), h) == CURLM_OK) {
      const WakeOnCancel wake(cancel, multi.get());
      for (int running = 1;;) {
        if ((cancelled = Cancelled(cancel))) break;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0) break;
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) break;
      }
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      curl_multi_remove_handle(multi.get(), h);
    }
  }
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (cancelled) return Cancelled();
  if (result == CURLE_OK) return {};
  if (result == CURLE_WRITE_ERROR && headers.overLimit) return HeaderTooLarge();
  if (result == CURLE_WRITE_ERROR && !file.Failure().Ok()) return file.Failure();
  return FailureOf(result, errorBuffer);
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

zlv::RequestOutcome RunRequest(CURL* h, const RequestPlan& plan, const zlv::NetworkSettings& net,
                               const std::filesystem::path& fileName, zlv::RequestCancel* cancel) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(net.requestSeconds);
  const long long maxBytes = static_cast<long long>(net.maxPageKB) * 1024;
  // Settings made in code come from no file.
  const std::string maxBytesSetting = net.file.empty()
                                          ? std::string("[Network] MaxPageKB")
                                          : zlv::SettingText(net.file, "Network", "MaxPageKB");
  // Redirects are followed within it; a request URL that does not parse follows none.
  const std::optional<zlv::Url> origin = zlv::Url::Parse(plan.url);
  std::string url = plan.url;
  bool post = plan.postBody != nullptr;
  HeaderBytes headers;
  for (int redirects = 0;; ++redirects) {
    if (Cancelled(cancel)) return Cancelled();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return FailureOf(CURLE_OPERATION_TIMEDOUT, {});
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, plan.postBody->data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(plan.postBody->size()));
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, plan.headers);
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(h, CURLOPT_HTTPHEADER,
                       plan.postBody ? plan.headersWithoutBody : plan.headers);
    }
    ResponseFile file(fileName, maxBytes, maxBytesSetting);
    if (zlv::RequestOutcome failed = Transfer(h, file, headers, cancel); !failed.Ok())
      return failed;
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!IsRedirect(status) || location == nullptr) {
      // The answer, whatever its status: the caller judges which statuses it takes.
      if (!file.Commit()) return file.Failure();
      curl_off_t retryAfter = -1;
      if (curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retryAfter) != CURLE_OK || retryAfter <= 0)
        retryAfter = -1;
      return {zlv::Outcome::kOk, status, static_cast<long>(retryAfter), {}};
    }
    // The body of a redirect is never the answer.
    if (redirects == kMaxRedirects) {
      return FailureOf(CURLE_TOO_MANY_REDIRECTS,
                       "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    }
    const std::string target = location;
    const std::optional<zlv::Url> next = zlv::Url::Parse(target);
    if (!origin || !next || !next->SameOrigin(*origin))
      return Failure(zlv::Outcome::kOffsite, target);
    url = target;
    // As browsers do: 301, 302 and 303 go on as a GET without the body; 307 and 308 repeat it.
    if (status != 307 && status != 308) post = false;
  }
}

}  // namespace Unicommon::http_internal
