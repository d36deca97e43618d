/*
 * Converts a run's selection to JSON text and back, builds a new run's record, and loads an
 * interrupted record into a RunConfig for a resume. NewRunRecord stores the selection through
 * SelectionToJson, and ContinueRun reads it back through SelectionFromJson. RunRecordProblem runs
 * RecordDamage, whose checks go in a fixed order: the selection is readable, the output file is
 * named, the recorded output, the areas, the genres, the position, the counts, and the file mark.
 * The first failing check is the one reported, wrapped in a sentence that names the database file.
 */
#include "run/run_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/cp932.h"
#include "common/reference_lists.h"
#include "output/run_file_mark.h"
#include "portal/genre_codes.h"
#include "run/json_numbers.h"

namespace zlv {

using Json = nlohmann::ordered_json;

// Writes a prefecture selection under "prefectures", or a city selection under "cityPrefecture"
// and "cities"; SelectionFromJson tells the two apart by whether "prefectures" is present. City
// names go from CP932 to UTF-8 because JSON text is UTF-8.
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
  // Compact output with no indentation and non-ASCII left as UTF-8. Bytes that are not valid UTF-8
  // are replaced rather than making dump throw.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Parsing without exceptions turns unreadable text into a non-object, which is refused. Missing
// keys and wrong types throw from at() or get(), and the catch turns them into nullopt.
std::optional<RunSelection> SelectionFromJson(const std::string& text) {
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    RunSelection selection;
    if (json.contains("prefectures")) {
      selection.areas = PrefectureSelection{WholeNumbers(json.at("prefectures"))};
    } else {
      // Any object without "prefectures" is read as a city selection, so "cityPrefecture" and
      // "cities" must then both be present.
      CitySelection cities{WholeNumber(json.at("cityPrefecture")), {}};
      for (const Json& name : json.at("cities"))
        cities.names.push_back(cp932::FromUtf8(name.get<std::string>()));
      selection.areas = std::move(cities);
    }
    selection.allGenres = json.at("allGenres").get<bool>();
    selection.genres = WholeNumbers(json.at("genres"));
    return selection;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The path is stored made absolute, so a resume started from another working directory names the
// same file.
RunRecord NewRunRecord(const RunSelection& selection, const std::filesystem::path& outFile,
                       bool keepHistory) {
  RunRecord record;
  record.selection = SelectionToJson(selection);
  record.outFile = std::filesystem::absolute(outFile).string();
  record.keepHistory = keepHistory;
  record.startedAt = UtcTimestamp();
  record.counts = CountsToJson({});
  return record;
}

// When the selection cannot be read, config is left untouched. Otherwise the selection and the
// resume point are both set from the record.
bool ContinueRun(const RunRecord& record, RunConfig& config) {
  const std::optional<RunSelection> selection = SelectionFromJson(record.selection);
  if (!selection) return false;
  config.selection = *selection;
  // The latest counts kept; after a kill, the requests made since are told as not counted.
  RunCounts counts =
      CountsFromJson(record.latestCounts.empty() ? record.counts : record.latestCounts);
  if (!record.latestCountsExact) counts.requestsNotCounted = true;
  config.resume =
      ResumePoint{record.position, record.listingsRead, counts, record.shopsWithoutDetails};
  return true;
}

namespace {

// Counts beyond this are no run's: a record carrying them was edited or damaged.
constexpr int kCountCeiling = 100'000'000;

// Every count must lie in [0, kCountCeiling), and no kind may have more failed requests than made
// ones. For example, made 5 and failed 6 is refused.
bool CountsInRange(const RunCounts& counts) {
  auto fine = [](double value) { return value >= 0 && value < kCountCeiling; };
  bool inRange = fine(counts.pairsWalked) && fine(counts.rowsWritten) &&
                 fine(counts.pauseSeconds) && fine(counts.workSeconds);
  for (std::size_t kind = 0; kind < kRequestKindCount; ++kind)
    inRange = inRange && fine(counts.requests.made[kind]) && fine(counts.requests.failed[kind]) &&
              counts.requests.failed[kind] <= counts.requests.made[kind];
  for (const auto& [cause, count] : counts.requests.failedByCause) inRange = inRange && fine(count);
  return inRange;
}

// An empty counts field is accepted. Non-empty text must parse as an object before CountsFromJson
// reads it.
bool ValidCounts(const std::string& json) {
  if (json.empty()) return true;
  const Json parsed = Json::parse(json, nullptr, false);
  return parsed.is_object() && CountsInRange(CountsFromJson(json));
}

}  // namespace

namespace {

// What is wrong with the selection's areas (a few words), or empty; prefectures: its
// prefectures' keys.
std::string AreasDamage(const RunSelection& selection, Store& store,
                        std::vector<int>& prefectures) {
  // For cities, prefectures becomes the single key. City names are looked up only when that key is
  // in range; otherwise the range check below reports it (key 0 gives "都道府県 0"). Stored names are
  // trimmed before comparing, because the selection holds trimmed names.
  if (const auto* keys = std::get_if<PrefectureSelection>(&selection.areas)) {
    prefectures = keys->keys;
  } else {
    const auto& cities = std::get<CitySelection>(selection.areas);
    prefectures = {cities.prefectureKey};
    if (cities.names.empty()) return "市区町村がありません";
    if (cities.prefectureKey >= 1 && cities.prefectureKey <= kPrefectureCount) {
      const std::vector<std::string> known = store.CityList(cities.prefectureKey);
      for (const std::string& name : cities.names) {
        const bool found = std::any_of(known.begin(), known.end(), [&](const std::string& city) {
          return cp932::Trim(city) == name;
        });
        if (!found) return "市区町村 " + cp932::ToUtf8(name) + " がありません";
      }
    }
  }
  if (prefectures.empty()) return "地域がありません";
  for (int key : prefectures) {
    if (key < 1 || key > kPrefectureCount) return "都道府県 " + std::to_string(key);
  }
  return {};
}

std::string GenresDamage(const RunSelection& selection) {
  // An empty genre list is refused even when allGenres is set.
  if (selection.genres.empty()) return "ジャンルがありません";
  for (int genre : selection.genres) {
    if (genre < 0 || genre >= kGenreCount) return "ジャンル " + std::to_string(genre);
  }
  return {};
}

bool PositionInSelection(const RunPosition& at, const RunSelection& selection,
                         const std::vector<int>& prefectures) {
  // With allGenres set, the recorded genre must be kAllGenres rather than a single index. Only the
  // prefecture key is matched here; the postal code is checked against the walk's targets in
  // RunSession::Verify.
  const bool genreFine = selection.allGenres
                             ? at.genre == kAllGenres
                             : std::find(selection.genres.begin(), selection.genres.end(),
                                         at.genre) != selection.genres.end();
  return genreFine &&
         std::find(prefectures.begin(), prefectures.end(), at.areaKey) != prefectures.end();
}

std::string RecordDamage(const RunRecord& record, Store& store) {
  const std::optional<RunSelection> selection = SelectionFromJson(record.selection);
  if (!selection) return "選択を読めません";
  if (record.outFile.empty()) return "出力ファイルがありません";
  if (std::string damage = RecordedOutputDamage(record); !damage.empty()) return damage;
  std::vector<int> prefectures;
  if (std::string damage = AreasDamage(*selection, store, prefectures); !damage.empty())
    return damage;
  if (std::string damage = GenresDamage(*selection); !damage.empty()) return damage;
  if (record.position && !PositionInSelection(*record.position, *selection, prefectures))
    return "中断した位置が選択の中にありません";
  if (!ValidCounts(record.counts) || !ValidCounts(record.latestCounts))
    return "件数が正しくありません";
  // Only the mark's shape is checked: a non-negative length and a digest of exactly 64 characters.
  if (record.fileMark &&
      (record.fileMark->length < 0 || record.fileMark->lastRecordDigest.size() != 64))
    return "出力ファイルの位置が正しくありません";
  return {};
}

}  // namespace

// Returns empty when the record can be continued. Otherwise it returns one sentence naming the
// database file and its T90_RUN table, followed by the first damage found.
std::string RunRecordProblem(const RunRecord& record, Store& store) {
  const std::string damage = RecordDamage(record, store);
  if (damage.empty()) return {};
  return "中断した取得の記録（" + store.File().string() + " の T90_RUN）が壊れています（" + damage +
         "）。";
}

}  // namespace zlv
