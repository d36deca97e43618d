// zlv-sim's command line: the message for each bad line (a fixed contract, README), and what a
// good line sets, including its lenient numbers and repeated options.
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <limits>

namespace zlv::sim {
namespace {

// Returns the std::invalid_argument message, or "(accepted)" when parsing succeeds, so a row that
// expects a refusal fails visibly if the line is accepted; other exception types propagate and
// fail the test.
std::string Refusal(const std::vector<std::string>& args) {
  try {
    ParseOptions(args);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(SimOptionsTest, EachBadLineGetsItsMessage) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // The rows show that faults are reported in argument order ("--frob" before a bad port names
  // --frob, the reverse names the port). They also show that required options are checked only
  // after the whole line is read ("--port 1" still reports --dir). Trailing text ("80 ", "1x") and
  // values out of range (65536, 2^64) are refused.
  const Row rows[] = {
      {{}, "--dir is required"},
      {{"--port", "1"}, "--dir is required"},
      {{"--help"}, "unknown argument: --help"},
      {{"stray"}, "unknown argument: stray"},
      {{""}, "unknown argument: "},
      {{"--dir=/tmp/d"}, "unknown argument: --dir=/tmp/d"},
      {{"--dir"}, "--dir: needs a value"},
      {{"--frob", "--port", "x"}, "unknown argument: --frob"},
      {{"--port", "x", "--frob"}, "--port: not a number from 0 to 65535: x"},
      {{"--port", "65536", "--dir", "d"}, "--port: not a number from 0 to 65535: 65536"},
      {{"--port", "80 ", "--dir", "d"}, "--port: not a number from 0 to 65535: 80 "},
      {{"--port", "", "--dir", "d"}, "--port: not a number from 0 to 65535: "},
      {{"--seed", "1x", "--dir", "d"}, "--seed: not a number: 1x"},
      {{"--seed", "18446744073709551616", "--dir", "d"},
       "--seed: not a number: 18446744073709551616"},
      {{"--truth"}, "--truth needs --root"},
      {{"--truth", "--root", "https://x"}, "--truth needs --prefs or --pref with --cities"},
      {{"--truth", "--root", "https://x", "--prefs", "1"},
       "--truth needs --all-genres or --genres"},
      {{"--truth", "--root", "https://x", "--prefs", "1", "--genres", ","},
       "--truth needs --all-genres or --genres"},
      {{"--truth", "--root", "https://x", "--cities", "a", "--all-genres"},
       "--cities needs --pref"},
      {{"--truth", "--root", "https://x", "--prefs", "1,x", "--all-genres"},
       "--prefs: not a number from 1 to 47: x"},
      {{"--postal-codes", "--pref", "+-5"}, "--pref: not a number from 1 to 47: +-5"},
      {{"--postal-codes", "--pref", "-0"}, "--pref: not a number from 1 to 47: -0"},
  };
  for (const Row& row : rows) {
    std::string shown;
    // Quoting each argument makes empty and space-padded arguments visible in the failure output.
    for (const std::string& a : row.args) shown += "'" + a + "' ";
    EXPECT_EQ(row.message, Refusal(row.args)) << shown;
  }
}

TEST(SimOptionsTest, NumbersAreReadAsStrtolReadsThem) {
  // Leading whitespace and a plus sign are accepted, and "-1" read into the unsigned 64-bit seed
  // wraps to its maximum.
  SimOptions o = ParseOptions({"--dir", "d", "--port", " +80", "--seed", "-1"});
  EXPECT_EQ(80, o.port);
  EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(), o.seed);
  o = ParseOptions({"--postal-codes", "--pref", "\t7", "--seed", " +7"});
  EXPECT_EQ(Mode::kPostalCodes, o.mode);
  EXPECT_EQ(7, o.postalPref);
  EXPECT_EQ(7u, o.seed);
}

TEST(SimOptionsTest, RepeatsOverrideAndListsAddUp) {
  // A later --root replaces an earlier one, and --prefs lists add up across repeats with empty
  // items dropped ("1,,2" then "3" gives 1, 2, 3). --all-genres discards the 4 before it and
  // stands as -1, with the later 5 added after it.
  const SimOptions o = ParseOptions({"--truth", "--root", "https://a", "--root", "https://b",
                                     "--prefs", "1,,2", "--prefs", "3", "--genres", ",4,",
                                     "--all-genres", "--genres", "5", "--no-postal-lookup"});
  EXPECT_EQ(Mode::kTruth, o.mode);
  EXPECT_EQ("https://b", o.root);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), o.selection.prefectures);
  EXPECT_EQ((std::vector<int>{-1, 5}), o.selection.genres);
  EXPECT_FALSE(o.postalLookup);
  // Unlike --prefs, a repeated --cities replaces the earlier list: "a" is gone and only b and c
  // remain.
  const SimOptions cities = ParseOptions({"--truth", "--root", "r", "--pref", "13", "--cities", "a",
                                          "--cities", ",b,,c", "--genres", "0"});
  EXPECT_EQ(13, cities.selection.cityPrefecture);
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), cities.selection.cities);
}

}  // namespace
}  // namespace zlv::sim
