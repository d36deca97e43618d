// A small reference database with the real schema: a few cities of four prefectures,
// including one city name two prefectures share and one postal code two cities share.
#pragma once

#include <filesystem>

namespace zlv::test {

void WriteFixtureDb(const std::filesystem::path& file);

}  // namespace zlv::test
