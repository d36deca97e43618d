// What became of one request: an answer, a cancel, or a failure of a known kind. Each kind has
// a stable ASCII key (for reports and scripts) and a Japanese sentence (for the user); the
// library's or the system's own text travels beside it as detail.
#pragma once

#include <string>

namespace zlv {

enum class Outcome {
  kOk,           // an answer is in the response file
  kCancelled,    // the user's cancel ended the request; not a failure
  kConnect,      // the host could not be found or reached
  kTls,          // the secure connection could not be made or its certificate checked
  kTimeout,      // the request was not over within RequestSeconds
  kStall,        // no byte for StallSeconds
  kCut,          // the connection ended before the answer was whole
  kTooLarge,     // the body (MaxPageKB) or the header and trailer lines were too large
  kOffsite,      // a redirect to another host, which is never followed
  kRedirects,    // more redirects than are followed
  kHttpStatus,   // an answer whose status is not one of the request's answers
  kStoreFailed,  // the answer could not be stored locally (disk full, folder gone)
  kUnreadable,   // a stored answer could not be read back
  kUrl,          // the URL was not one the client may ask
  kOther,
};

struct RequestOutcome {
  Outcome kind = Outcome::kOk;
  long status = 0;              // the final answer's HTTP status, when one came
  long retryAfterSeconds = -1;  // the answer's Retry-After in seconds; -1 when it gave none
  std::string detail;           // the library's or the system's text; may be empty

  bool Ok() const { return kind == Outcome::kOk; }
  bool Failed() const { return kind != Outcome::kOk && kind != Outcome::kCancelled; }
};

// An answer with this status, as a canned fetcher gives one.
inline RequestOutcome Answered(long status = 200) { return {Outcome::kOk, status, -1, {}}; }
inline RequestOutcome FailedAs(Outcome kind, std::string detail) {
  return {kind, 0, -1, std::move(detail)};
}

const char* OutcomeKey(Outcome kind);
// The sentence for the user, "サーバーがエラーを返しました（HTTP 503）" for a status.
std::string OutcomeSentence(const RequestOutcome& outcome);
// The sentence with its detail in parentheses, as shown for a failed request.
std::string DescribeOutcome(const RequestOutcome& outcome);

// Which answers a request takes. A page may also be gone (404, 410: a vanished shop, an empty
// listing); a service answers with 2xx only.
enum class AnswerRule { kPage, kService };
// An answer whose status the rule does not take becomes an httpStatus failure.
RequestOutcome Judged(RequestOutcome outcome, AnswerRule rule);
// A page that is gone: an answer that neither counts toward an alarm nor clears one.
inline bool IsGone(const RequestOutcome& outcome) {
  return outcome.Ok() && (outcome.status == 404 || outcome.status == 410);
}

// Worth asking again: a connection that failed, timed out, stalled or was cut, and the
// statuses a busy or restarting server answers (429, 502, 503, 504).
bool IsTransient(const RequestOutcome& outcome);

}  // namespace zlv
