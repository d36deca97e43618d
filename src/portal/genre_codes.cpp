/*
 * Maps genre indexes to the portal's codes and to CP932 labels trimmed once from the genre list.
 * kAllGenres has a label of its own, and any other index is bounds-checked by at().
 */
#include "portal/genre_codes.h"

#include <array>

#include "common/cp932.h"
#include "common/reference_lists.h"

namespace zlv {

std::string GetGenreCode(int genre) { return std::string(kGenres.at(genre).code); }

const std::string& GenreLabel(int genre) {
  static const std::string kAll = Sjis("全ジャンル");
  static const auto kLabels = [] {
    std::array<std::string, kGenreCount> labels;
    for (int i = 0; i < kGenreCount; ++i) labels[i] = cp932::Trim(Sjis(kGenres[i].name));
    return labels;
  }();
  return genre == kAllGenres ? kAll : kLabels.at(genre);
}

}  // namespace zlv
