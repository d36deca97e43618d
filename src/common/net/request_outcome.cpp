/*
 * Maps each Outcome to its ASCII key and Japanese sentence through one switch, and builds the
 * user's text from that sentence plus the status and detail. Judged turns an answer the rule does
 * not take into an httpStatus failure, and IsTransient picks the failures worth asking again.
 */
#include "common/net/request_outcome.h"

namespace zlv {
namespace {

struct KindText {
  const char* key;
  const char* sentence;
};

// kOther breaks out of the switch, so it and any value outside the listed kinds get the generic
// pair returned after the switch.
KindText TextOf(Outcome kind) {
  switch (kind) {
    case Outcome::kOk:
      return {"ok", "応答がありました"};
    case Outcome::kCancelled:
      return {"cancelled", "取得を中断しました"};
    case Outcome::kConnect:
      return {"connect", "接続先に接続できませんでした"};
    case Outcome::kTls:
      return {"tls", "接続先の証明書を確認できませんでした"};
    case Outcome::kTimeout:
      return {"timeout", "接続先の応答が時間内に届きませんでした"};
    case Outcome::kStall:
      return {"stall", "接続先からの応答が途中で止まりました"};
    case Outcome::kCut:
      return {"cut", "通信が途中で切れました"};
    case Outcome::kTooLarge:
      return {"tooLarge", "応答が大きすぎます"};
    case Outcome::kOffsite:
      return {"offsite", "別の接続先への転送には従いません"};
    case Outcome::kRedirects:
      return {"redirects", "転送（リダイレクト）が多すぎます"};
    case Outcome::kHttpStatus:
      return {"httpStatus", "サーバーがエラーを返しました"};
    case Outcome::kStoreFailed:
      return {"storeFailed", "応答を一時ファイルに書き込めませんでした"};
    case Outcome::kUnreadable:
      return {"unreadable", "保存した応答を読み込めませんでした"};
    case Outcome::kUrl:
      return {"url", "接続先の URL が正しくありません"};
    case Outcome::kOther:
      break;
  }
  return {"other", "通信に失敗しました"};
}

}  // namespace

const char* OutcomeKey(Outcome kind) { return TextOf(kind).key; }

std::string OutcomeSentence(const RequestOutcome& outcome) {
  std::string sentence = TextOf(outcome.kind).sentence;
  // Without a status (a cause named by its key alone) the sentence is the kind's own.
  if (outcome.kind == Outcome::kHttpStatus && outcome.status > 0)
    sentence += "（HTTP " + std::to_string(outcome.status) + "）";
  return sentence;
}

std::string DescribeOutcome(const RequestOutcome& outcome) {
  const std::string sentence = OutcomeSentence(outcome);
  // Example: kHttpStatus with status 503 and detail "x" gives the status sentence, then "（HTTP
  // 503）", then "（x）"; an empty detail adds nothing.
  return outcome.detail.empty() ? sentence : sentence + "（" + outcome.detail + "）";
}

RequestOutcome Judged(RequestOutcome outcome, AnswerRule rule) {
  // Failures and cancels pass through unchanged; only an answer is judged. Example: a 404 answer
  // stays kOk under kPage but becomes kHttpStatus under kService, with its status kept so that the
  // sentence can name it.
  if (!outcome.Ok()) return outcome;
  const bool success = outcome.status >= 200 && outcome.status < 300;
  const bool gone = outcome.status == 404 || outcome.status == 410;
  if (success || (rule == AnswerRule::kPage && gone)) return outcome;
  outcome.kind = Outcome::kHttpStatus;
  return outcome;
}

bool IsTransient(const RequestOutcome& outcome) {
  switch (outcome.kind) {
    case Outcome::kConnect:
    case Outcome::kTimeout:
    case Outcome::kStall:
    case Outcome::kCut:
      return true;
    case Outcome::kHttpStatus:
      return outcome.status == 429 || outcome.status == 502 || outcome.status == 503 ||
             outcome.status == 504;
    default:
      return false;
  }
}

}  // namespace zlv
