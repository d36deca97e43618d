/*
 * Turns RunCounts into the JSON kept with the run's record and reads it back, and renders the
 * counts as the user's summary and the --report document. ToJson builds the shared shape,
 * WithUncounted adds the two optional fields only when they are set, and Dump serializes,
 * replacing invalid UTF-8. CountsFromJson reads the same keys, and any parse or shape failure
 * gives zero counts.
 */
#include "run/run_counts.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "run/json_numbers.h"

namespace zlv {
namespace {

using Json = nlohmann::ordered_json;

// Seconds to the millisecond: the figures are measured, not exact to the last digit.
double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// failedInARow and lastFailed are not written, so a run rebuilt by CountsFromJson starts them at
// their defaults.
Json ToJson(const RunCounts& counts) {
  Json requests = Json::object();
  for (std::size_t kind = 0; kind < kRequestKindCount; ++kind) {
    requests[kRequestKinds[kind].key] = {{"made", counts.requests.made[kind]},
                                         {"failed", counts.requests.failed[kind]},
                                         {"retries", counts.requests.retries[kind]}};
  }
  Json causes = Json::object();
  for (const auto& [cause, count] : counts.requests.failedByCause) causes[cause] = count;
  Json statuses = Json::object();
  // JSON object keys are strings, so status 503 is stored under "503"; CountsFromJson parses it
  // back.
  for (const auto& [status, count] : counts.requests.failedByStatus)
    statuses[std::to_string(status)] = count;
  return {{"pairs", counts.pairsWalked},
          {"shopsWritten", counts.rowsWritten},
          {"requests", requests},
          {"failuresByCause", causes},
          {"failuresByStatus", statuses},
          {"lastFailure", counts.requests.lastFailureCause},
          {"serverAskedToWait", counts.serverWaitsAsked},
          {"seconds",
           {{"pauses", Milliseconds(counts.pauseSeconds)},
            {"retryWaits", Milliseconds(counts.retryWaitSeconds)},
            {"serverWaits", Milliseconds(counts.serverWaitSeconds)},
            {"work", Milliseconds(counts.workSeconds)}}}};
}

// Only a killed part's counts carry the mark, so that other reports keep their shape.
Json WithUncounted(Json json, const RunCounts& counts) {
  if (counts.requestsNotCounted) json["requestsNotCounted"] = true;
  if (counts.charactersAsQuestionMarks > 0)
    json["charactersAsQuestionMarks"] = counts.charactersAsQuestionMarks;
  return json;
}

std::string Seconds(double seconds) {
  char text[32];
  // One decimal for the summary, for example 12.345 becomes "12.3".
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// A path or a library text that is not UTF-8 must not stop the record being kept.
std::string Dump(const Json& json, int indent) {
  // An indent of -1 gives a single line and 2 gives an indented document; invalid UTF-8 becomes
  // U+FFFD instead of throwing.
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string CountsToJson(const RunCounts& counts) {
  return Dump(WithUncounted(ToJson(counts), counts), -1);
}

RunCounts CountsFromJson(const std::string& json) {
  RunCounts counts;
  // With exceptions off, bad text yields a discarded value, which is not an object, so zero counts
  // come back.
  const Json parsed = Json::parse(json, nullptr, false);
  if (!parsed.is_object()) return counts;
  // at() throws when "requests", a kind's key, "failuresByCause" or "seconds" is missing; the
  // catch then returns fresh zero counts rather than the partly filled ones.
  try {
    counts.pairsWalked = WholeNumberOr(parsed, "pairs", 0);
    counts.rowsWritten = WholeNumberOr(parsed, "shopsWritten", 0);
    const Json& requests = parsed.at("requests");
    for (std::size_t kind = 0; kind < kRequestKindCount; ++kind) {
      counts.requests.made[kind] = WholeNumberOr(requests.at(kRequestKinds[kind].key), "made", 0);
      counts.requests.failed[kind] =
          WholeNumberOr(requests.at(kRequestKinds[kind].key), "failed", 0);
      counts.requests.retries[kind] =
          WholeNumberOr(requests.at(kRequestKinds[kind].key), "retries", 0);
    }
    for (const auto& [cause, count] : parsed.at("failuresByCause").items())
      counts.requests.failedByCause[cause] = WholeNumber(count);
    // failuresByStatus may be absent. failedByStatus then stays empty, and CausesText reports
    // those httpStatus failures under the plain cause.
    if (const auto statuses = parsed.find("failuresByStatus"); statuses != parsed.end()) {
      for (const auto& [key, count] : statuses->items()) {
        long status = 0;
        // The whole key must be a number: "503" is kept, while "503x" or an empty key is skipped.
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), status);
        if (error == std::errc() && end == key.data() + key.size())
          counts.requests.failedByStatus[status] = WholeNumber(count);
      }
    }
    // The optional keys fall back to their defaults, so a record without them still loads.
    counts.requests.lastFailureCause = parsed.value("lastFailure", "");
    counts.serverWaitsAsked = WholeNumberOr(parsed, "serverAskedToWait", 0);
    counts.pauseSeconds = parsed.at("seconds").value("pauses", 0.0);
    counts.retryWaitSeconds = parsed.at("seconds").value("retryWaits", 0.0);
    counts.serverWaitSeconds = parsed.at("seconds").value("serverWaits", 0.0);
    counts.workSeconds = parsed.at("seconds").value("work", 0.0);
    counts.requestsNotCounted = parsed.value("requestsNotCounted", false);
    counts.charactersAsQuestionMarks = WholeNumberOr(parsed, "charactersAsQuestionMarks", 0);
  } catch (const Json::exception&) {
    return RunCounts{};
  }
  return counts;
}

// Builds, for example, "取得の内訳: 郵便番号とジャンルの組 4 件、住所の問い合わせ 2 件、…、書き込んだ店舗 7 件", adding a failure count
// only after kinds that had failures.
std::string CountsText(const RunCounts& counts) {
  std::string text =
      "取得の内訳: 郵便番号とジャンルの組 " + std::to_string(counts.pairsWalked) + " 件";
  for (std::size_t kind = 0; kind < kRequestKindCount; ++kind) {
    text += "、" + std::string(RequestKindName(kind)) + " " +
            std::to_string(counts.requests.made[kind]) + " 件";
    if (counts.requests.failed[kind] > 0)
      text += "（失敗 " + std::to_string(counts.requests.failed[kind]) + " 件）";
  }
  text += "、書き込んだ店舗 " + std::to_string(counts.rowsWritten) + " 件\n";
  int retries = 0;
  // Retries are summed over all kinds, and their line appears only when there is at least one.
  for (int r : counts.requests.retries) retries += r;
  if (retries > 0) text += "送り直した要求: " + std::to_string(retries) + " 回\n";
  if (!counts.requests.failedByCause.empty())
    text += "失敗の原因: " + CausesText(counts.requests) + "\n";
  if (counts.requestsNotCounted)
    text += "強制終了された取得が最後の記録の後に送った要求は数えられていません。\n";
  if (counts.charactersAsQuestionMarks > 0)
    text += "ページの文字のうち " + std::to_string(counts.charactersAsQuestionMarks) +
            " 種類は、1 回の取得で扱える文字の種類を超えたため、UTF-8 の CSV やブックにも「?」と"
            "して書き込みました。市区町村を分けて取得すると、それぞれの取得で扱えます。\n";
  text += "時間: 決まった待ち時間 " + Seconds(counts.pauseSeconds) + " 秒、";
  // The waits before a request was sent again are not fixed pauses: told apart, with how often
  // a server asked for them.
  if (counts.retryWaitSeconds > 0 || counts.serverWaitsAsked > 0) {
    text += "送り直す前の待ち時間 " + Seconds(counts.retryWaitSeconds) + " 秒";
    // The server's share is shown inside the retry waits because serverWaitSeconds is part of
    // retryWaitSeconds.
    if (counts.serverWaitsAsked > 0)
      text += "（うちサーバーの指示 " + Seconds(counts.serverWaitSeconds) + " 秒、" +
              std::to_string(counts.serverWaitsAsked) + " 回）";
    text += "、";
  }
  // The time line always ends with the work seconds, whichever waits came before.
  return text + "それ以外 " + Seconds(counts.workSeconds) + " 秒\n";
}

std::string ReportJson(const RunCounts& counts, const std::string& end, int exitCode,
                       const std::string& message, const std::string& outFile, bool resumed) {
  // ordered_json keeps insertion order, so how the run ended comes first and update appends the
  // count keys after it.
  Json report = {{"end", end},
                 {"exitCode", exitCode},
                 {"message", message},
                 {"outFile", outFile},
                 {"resumed", resumed}};
  report.update(WithUncounted(ToJson(counts), counts));
  // Unlike CountsToJson, the report is indented and ends in a line break.
  return Dump(report, 2) + "\n";
}

}  // namespace zlv
