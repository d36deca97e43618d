// Town-like names for the postal code rows of a city: distinct within the city, made only of
// kanji and kana, so that they read like real towns and never carry a digit or a hyphen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zlv::sim {

// The name of the rank-th row of a city (UTF-8); cityHash varies the names between cities.
std::string TownName(std::size_t rank, std::uint64_t cityHash);

}  // namespace zlv::sim
