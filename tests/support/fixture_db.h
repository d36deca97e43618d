// A small reference database with the real schema: a few cities of four prefectures,
// including one city name two prefectures share and one postal code two cities share.
#pragma once

#include <filesystem>
#include <string>

namespace zlv::test {

void WriteFixtureDb(const std::filesystem::path& file);

// Runs statements on a database file (a test's own fixed SQL); throws on failure.
void ExecSql(const std::filesystem::path& file, const std::string& sql);
// The first column of every row of a query, each followed by "\n".
std::string QuerySql(const std::filesystem::path& file, const std::string& sql);

}  // namespace zlv::test
