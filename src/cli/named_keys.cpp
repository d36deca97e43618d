/*
 * Resolves a prefecture or genre given as a number or an exact name to its key, and when neither
 * fits throws a UsageError that states the numeric range or suggests the nearest names. NearNames
 * ranks names by edit distance over decoded characters, so a kanji costs one edit rather than its
 * three bytes, and puts names holding or held by the text first. KeyOfItem uses it only for its
 * error message, and the two list functions give the reference lists in the vector form KeyOfItem
 * takes.
 */
#include "cli/named_keys.h"

#include <algorithm>

#include "cli/cli_options.h"
#include "common/command_line.h"
#include "common/reference_lists.h"
#include "common/utf8_code_points.h"

namespace zlv::cli {
namespace {

// The characters (code points) of UTF-8 text; a stray byte counts as one.
std::vector<char32_t> Characters(std::string_view text) {
  std::vector<char32_t> characters;
  // The loop advances by the byte length Utf8CodePointAt reports for each character.
  for (std::size_t i = 0, length = 0; i < text.size(); i += length)
    characters.push_back(Utf8CodePointAt(text, i, length));
  return characters;
}

// Levenshtein distance kept in one row: after pass i, row[j] is the distance between the first i
// characters of a and the first j of b. "東京" against "東京都" gives 1, one insertion.
std::size_t EditDistance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // diagonal holds the previous pass's row[j-1], the substitution cell, before row[j-1] is
    // overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> NearNames(std::string_view text, const std::vector<std::string>& names) {
  const std::vector<char32_t> given = Characters(text);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const std::string& name : names) {
    const std::vector<char32_t> candidate = Characters(name);
    const std::size_t distance = EditDistance(given, candidate);
    // Near: half of the longer name or less, or one holding the other ("東京" in "東京都").
    const std::size_t longer = std::max(given.size(), candidate.size());
    // Containment is tested on bytes and ranks as distance 0, ahead of any edit. An empty text
    // contains nothing, and a non-empty name is then never near, since 2×length exceeds length.
    const bool contains = !text.empty() && (name.find(text) != std::string::npos ||
                                            text.find(name) != std::string_view::npos);
    // Example: "大坂府" against "大阪府" has distance 1 over 3 characters, and 1×2 ≤ 3, so it is near.
    if (contains || distance * 2 <= longer) near.emplace_back(contains ? 0 : distance, name);
  }
  // The stable sort keeps equally near names in the list's own order.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < near.size() && i < 5; ++i) nearest.push_back(near[i].second);
  return nearest;
}

int KeyOfItem(const std::string& option, const std::string& item,
              const std::vector<std::string>& names, int first, const char* kind,
              const char* listCommand) {
  // Example: first 1 with 10 names makes last 10.
  const int last = first + static_cast<int>(names.size()) - 1;
  // A number in range is tried before the names, so a name made only of digits would never be
  // reached by name.
  if (const std::optional<int> number =
          command_line::ParseInt(item, first, last, command_line::NumberSyntax::kDigits))
    return *number;
  const auto named = std::find(names.begin(), names.end(), item);
  if (named != names.end()) return first + static_cast<int>(named - names.begin());
  // A number out of range, also with a sign, is told as a number.
  const std::string_view unsigned_ =
      std::string_view(item).substr(!item.empty() && (item[0] == '+' || item[0] == '-'));
  const bool digits =
      !unsigned_.empty() &&
      std::all_of(unsigned_.begin(), unsigned_.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    throw UsageError("オプション '" + option + "': '" + item + "' は " + std::to_string(first) +
                     " から " + std::to_string(last) + " までの数ではありません");
  }
  std::string message =
      "オプション '" + option + "': '" + item + "' という" + kind + "はありません";
  const std::vector<std::string> near = NearNames(item, names);
  if (!near.empty()) {
    message += "。近いもの:";
    for (const std::string& name : near) message += " " + name;
  }
  throw UsageError(message + "（一覧は " + listCommand + "）");
}

std::vector<std::string> PrefectureNameList() {
  return {kPrefectureNames.begin(), kPrefectureNames.end()};
}

// In kGenres order, so a name's index here is its index in kGenres, the number the genres command
// prints beside it.
std::vector<std::string> GenreNameList() {
  std::vector<std::string> names;
  for (const GenreEntry& genre : kGenres) names.emplace_back(genre.name);
  return names;
}

}  // namespace zlv::cli
