// The command-line reader shared by zelvino-cli and zlv-sim: what each syntax takes, and which
// problem it reports for which argument (each program words the problems itself).
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <limits>

namespace zlv::command_line {
namespace {

// The first list takes a value and the second takes none. With the flag false, a value can only
// come as the next argument, so "--out=x" is an unknown option as a whole.
const Grammar kGrammar = {{"--out", "--pref"}, {"--all"}, false};
// With the flag true, "--name=value" is read as well as the next-argument form.
const Grammar kInline = {{"--out", "--pref"}, {"--all"}, true};

// Next yields options until it returns an empty optional. Any Error it throws passes straight out
// to the caller.
std::vector<Option> ScanAll(const std::vector<std::string>& args, const Grammar& grammar) {
  Scanner scanner(args, grammar);
  std::vector<Option> options;
  while (std::optional<Option> option = scanner.Next()) options.push_back(*option);
  return options;
}

// Value-less options show as "[--all=]", so an empty value and a missing one look the same here.
std::string Shown(const std::vector<Option>& options) {
  std::string out;
  for (const Option& o : options) out += "[" + o.name + "=" + o.value + "]";
  return out;
}

TEST(CommandLineTest, OptionsComeInOrderWithTheirValues) {
  // A value is taken as it stands, even when it looks like an option: "--out --all" gives --out
  // the value "--all", and the next "--all" is a flag. An empty argument is a value too.
  EXPECT_EQ("[--out=--all][--all=][--pref=][--pref=2]",
            Shown(ScanAll({"--out", "--all", "--all", "--pref", "", "--pref", "2"}, kGrammar)));
  // Only the first '=' splits, so "--out=a=b" has the value "a=b".
  EXPECT_EQ("[--out=a=b][--pref=][--all=][--out=x]",
            Shown(ScanAll({"--out=a=b", "--pref=", "--all", "--out", "x"}, kInline)));
  EXPECT_EQ("", Shown(ScanAll({}, kGrammar)));
}

// Scanning stops at the first bad argument, so "stray" is reported before "--frob". With inline
// values an unknown option is named by what precedes '=' ("--=x" gives "--"). Without them it is
// named in full. Names are case-sensitive.
TEST(CommandLineTest, TheFirstBadArgumentIsReported) {
  struct Row {
    std::vector<std::string> args;
    bool inlineValues;
    Problem problem;
    std::string argument;
  };
  const Row rows[] = {
      {{"stray", "--frob"}, false, Problem::kNotAnOption, "stray"},
      {{""}, true, Problem::kNotAnOption, ""},
      {{"-h"}, true, Problem::kNotAnOption, "-h"},
      {{"--frob", "stray"}, true, Problem::kUnknownOption, "--frob"},
      {{"--frob=1"}, true, Problem::kUnknownOption, "--frob"},
      {{"--out=x"}, false, Problem::kUnknownOption, "--out=x"},
      {{"--"}, true, Problem::kUnknownOption, "--"},
      {{"--=x"}, true, Problem::kUnknownOption, "--"},
      {{"--ALL"}, true, Problem::kUnknownOption, "--ALL"},
      {{"--all="}, true, Problem::kTakesNoValue, "--all"},
      {{"--all=1"}, true, Problem::kTakesNoValue, "--all"},
      {{"--all", "--out"}, false, Problem::kNeedsValue, "--out"},
      {{"--pref"}, true, Problem::kNeedsValue, "--pref"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "" : row.args[0]);
    Scanner scanner(row.args, row.inlineValues ? kInline : kGrammar);
    try {
      // The loop drains every option. Reaching the next line means no Error was thrown.
      while (scanner.Next()) {
      }
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(row.problem, e.problem());
      EXPECT_EQ(row.argument, e.argument());
    }
  }
}

// Get gives "" for a flag that is present and nullopt for an option that is absent.
TEST(CommandLineTest, AnOptionMapTakesEachOptionOnce) {
  const std::vector<std::string> args = {"--out=o.csv", "--all"};
  const OptionMap map(args, kInline);
  EXPECT_TRUE(map.Has("--all"));
  EXPECT_EQ("", map.Get("--all"));
  EXPECT_EQ("o.csv", map.Get("--out"));
  EXPECT_FALSE(map.Has("--pref"));
  EXPECT_EQ(std::nullopt, map.Get("--pref"));
  // "--out a" and "--out=a" count as the same option. The error names only the option: substr(0,
  // 5) gives "--out" and "--all".
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"--out", "a", "--out=a"}, {"--all", "--all"}}) {
    try {
      OptionMap{twice, kInline};
      ADD_FAILURE() << twice[0] << " accepted twice";
    } catch (const Error& e) {
      EXPECT_EQ(Problem::kGivenTwice, e.problem());
      EXPECT_EQ(twice[0].substr(0, 5), e.argument());
    }
  }
}

// n commas give n + 1 items. Empty items and inner spaces are kept.
TEST(CommandLineTest, CommasSplitEveryItemEmptyOnesIncluded) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(Items({""}), SplitCommas(""));
  EXPECT_EQ(Items({"13"}), SplitCommas("13"));
  EXPECT_EQ(Items({"", ""}), SplitCommas(","));
  EXPECT_EQ(Items({"", "a", "", "b c", ""}), SplitCommas(",a,,b c,"));
}

TEST(CommandLineTest, NumbersInBothSyntaxes) {
  struct Row {
    std::string text;
    std::optional<int> digits, strtol;  // in 0..47
  };
  // kDigits takes plain decimal digits only, with "-0" reading as 0. kStrtol also takes leading
  // whitespace and one sign, as strtol does. Both refuse trailing characters, hex, empty text and
  // values outside the range, including ones past long.
  const Row rows[] = {
      {"13", 13, 13},
      {"013", 13, 13},
      {"-0", 0, 0},
      {"47", 47, 47},
      {"48", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {" 13", std::nullopt, 13},
      {"\t7", std::nullopt, 7},
      {"+13", std::nullopt, 13},
      {" +5", std::nullopt, 5},
      {"+-5", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"13 ", std::nullopt, std::nullopt},
      {"1x", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" ", std::nullopt, std::nullopt},
      {"99999999999", std::nullopt, std::nullopt},
      {"-99999999999", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.digits, ParseInt(row.text, 0, 47, NumberSyntax::kDigits)) << "'" << row.text;
    EXPECT_EQ(row.strtol, ParseInt(row.text, 0, 47, NumberSyntax::kStrtol)) << "'" << row.text;
  }
  // 2^64 - 1 is the largest accepted value, and one more is refused.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(kMax, ParseUint64("18446744073709551615", NumberSyntax::kDigits));
  EXPECT_EQ(std::nullopt, ParseUint64("18446744073709551616", NumberSyntax::kStrtol));
  EXPECT_EQ(std::nullopt, ParseUint64("-1", NumberSyntax::kDigits));
  EXPECT_EQ(kMax, ParseUint64("-1", NumberSyntax::kStrtol));  // wraps, as strtoull does
  EXPECT_EQ(7u, ParseUint64(" +7", NumberSyntax::kStrtol));
  EXPECT_EQ(std::nullopt, ParseUint64(" +7", NumberSyntax::kDigits));
  EXPECT_EQ(std::nullopt, ParseUint64("", NumberSyntax::kStrtol));
}

}  // namespace
}  // namespace zlv::command_line
