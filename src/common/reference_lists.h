// The fixed vocabularies shared by the window, the run and the database builder:
// the 47 prefectures in national code order and the 48 portal genres with their codes.
// Texts are UTF-8 here; convert with Sjis() where CP932 is needed.
#pragma once

#include <array>
#include <string_view>

namespace zlv {

inline constexpr int kPrefectureCount = 47;
inline constexpr int kGenreCount = 48;

// Index 0 is prefecture key 1 (北海道), index 46 key 47 (沖縄県).
extern const std::array<std::string_view, kPrefectureCount> kPrefectureNames;

struct GenreEntry {
  std::string_view name;  // item text of the genre list
  std::string_view code;  // the portal's genre code, leading zeros kept
};
extern const std::array<GenreEntry, kGenreCount> kGenres;

}  // namespace zlv
