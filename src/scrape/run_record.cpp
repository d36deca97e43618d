/*
 * Turns a run's selection into compact JSON and back, and builds or reads the stored record of a
 * run. NewRunRecord stamps a new record with the selection, the absolute output path and the UTC
 * start time. ContinueRun reads a record back into a RunConfig so the run can resume.
 */
#include "scrape/run_record.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "common/cp932.h"

namespace zlv {

using Json = nlohmann::ordered_json;

std::string SelectionToJson(const RunSelection& selection) {
  Json json;
  if (const auto* prefectures = std::get_if<PrefectureSelection>(&selection.areas)) {
    json["prefectures"] = prefectures->keys;
  } else {
    const auto& cities = std::get<CitySelection>(selection.areas);
    Json names = Json::array();
    for (const std::string& name : cities.names) names.push_back(cp932::ToUtf8(name));
    json["cityPrefecture"] = cities.prefectureKey;
    json["cities"] = names;
  }
  json["allGenres"] = selection.allGenres;
  json["genres"] = selection.genres;
  // An indent of -1 gives compact output, and the replace handler substitutes invalid UTF-8
  // instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RunSelection> SelectionFromJson(const std::string& text) {
  // Parsing without exceptions gives a discarded value for bad text, which is_object then rejects.
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    RunSelection selection;
    // The presence of the prefectures key decides between the two kinds of area. A missing key or
    // a wrong type in at or get throws, and that becomes no selection.
    if (json.contains("prefectures")) {
      selection.areas = PrefectureSelection{json.at("prefectures").get<std::vector<int>>()};
    } else {
      CitySelection cities{json.at("cityPrefecture").get<int>(), {}};
      for (const Json& name : json.at("cities"))
        cities.names.push_back(cp932::FromUtf8(name.get<std::string>()));
      selection.areas = std::move(cities);
    }
    selection.allGenres = json.at("allGenres").get<bool>();
    selection.genres = json.at("genres").get<std::vector<int>>();
    return selection;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

RunRecord NewRunRecord(const RunSelection& selection, const std::filesystem::path& outFile,
                       bool keepHistory) {
  RunRecord record;
  record.selection = SelectionToJson(selection);
  record.outFile = std::filesystem::absolute(outFile).string();
  record.keepHistory = keepHistory;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The UTC stamp has 20 characters, which fits in the 32-byte buffer with its terminator.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  record.startedAt = text;
  record.counts = CountsToJson({});
  return record;
}

bool ContinueRun(const RunRecord& record, RunConfig& config) {
  const std::optional<RunSelection> selection = SelectionFromJson(record.selection);
  // A record whose selection cannot be read leaves config unchanged.
  if (!selection) return false;
  config.selection = *selection;
  config.outFile = record.outFile;
  config.resume = ResumePoint{record.position, record.listingsRead, CountsFromJson(record.counts)};
  return true;
}

}  // namespace zlv
