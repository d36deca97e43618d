// Prefectures and genres given on the command line by number or by name: "13" or "東京都",
// "20" or "洋食". A name the lists do not hold is refused with the names nearest to it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::cli {

// The names nearest to text (by edit distance over characters), at most five, nearest first;
// none when nothing is near.
std::vector<std::string> NearNames(std::string_view text, const std::vector<std::string>& names);

// The key of one item: a number from first to first + names.size() - 1, or one of names (whose
// key is first + its index). Throws UsageError naming the option and the near names; kind says
// what the names are ("都道府県", "ジャンル") and listCommand where to see them all.
int KeyOfItem(const std::string& option, const std::string& item,
              const std::vector<std::string>& names, int first, const char* kind,
              const char* listCommand);

std::vector<std::string> PrefectureNameList();
std::vector<std::string> GenreNameList();

}  // namespace zlv::cli
