// How long the pauses of a run will take at least, before it starts: the figure a user plans
// by. Each postal code's address answer once, and for each (postal code, genre) pair the
// listings a pair reads on average; detail pages and postal look-ups depend on shops not yet
// known and are left out, so the figure is a floor.
#pragma once

#include <cstddef>
#include <string>

namespace zlv {

// Seconds of pauses at pauseScale percent for targets postal codes walked with genreEntries
// genre entries each.
long long EstimatedPauseSeconds(std::size_t targets, std::size_t genreEntries, int pauseScale);

// "約 1 時間 10 分（待ち時間の目安）", "約 5 分（待ち時間の目安）", "1 分未満（待ち時間の目安）"
// (UTF-8).
std::string PauseEstimateText(long long seconds);

}  // namespace zlv
