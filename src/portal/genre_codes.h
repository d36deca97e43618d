// The portal's genre codes and the labels the run shows for a genre entry.
#pragma once

#include <string>

namespace zlv {

inline constexpr int kAllGenres = -1;

// The portal's code of genre index 0..47 ("05" for 洋食, leading zeros kept).
std::string GetGenreCode(int genre);

// CP932 label of a genre entry: the genre's list text, or 全ジャンル for kAllGenres.
const std::string& GenreLabel(int genre);

}  // namespace zlv
