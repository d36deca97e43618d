#include "cli/cli_options.h"

#include <algorithm>

#include "common/command_line.h"

namespace zlv::cli {
namespace {

using command_line::NumberSyntax;
using command_line::Problem;

UsageError Worded(const command_line::Error& e) {
  const std::string& arg = e.argument();
  switch (e.problem()) {
    case Problem::kNotAnOption:
      return UsageError("unexpected argument '" + arg + "'");
    case Problem::kUnknownOption:
      return UsageError("unknown option '" + arg + "'");
    case Problem::kTakesNoValue:
      return UsageError("option '" + arg + "' takes no value");
    case Problem::kNeedsValue:
      return UsageError("option '" + arg + "' needs a value");
    case Problem::kGivenTwice:
      return UsageError("option '" + arg + "' given twice");
  }
  return UsageError(e.what());
}

// Options as name -> value ("" for flags), each once, as "--name value" or "--name=value".
command_line::OptionMap ReadOptions(const std::vector<std::string>& args,
                                    command_line::Grammar grammar) {
  grammar.inlineValues = true;
  try {
    return command_line::OptionMap(args, std::move(grammar));
  } catch (const command_line::Error& e) {
    throw Worded(e);
  }
}

std::vector<std::string> SplitList(const std::string& option, const std::string& text) {
  std::vector<std::string> items = command_line::SplitCommas(text);
  for (const std::string& item : items) {
    if (item.empty()) throw UsageError("option '" + option + "' has an empty item: '" + text + "'");
  }
  return items;
}

int ParseNumber(const std::string& option, const std::string& text, int min, int max) {
  const std::optional<int> value = command_line::ParseInt(text, min, max, NumberSyntax::kDigits);
  if (!value) {
    throw UsageError("option '" + option + "': '" + text + "' is not a number from " +
                     std::to_string(min) + " to " + std::to_string(max));
  }
  return *value;
}

std::vector<int> ParseNumberList(const std::string& option, const std::string& text, int min,
                                 int max) {
  std::vector<int> numbers;
  for (const std::string& item : SplitList(option, text))
    numbers.push_back(ParseNumber(option, item, min, max));
  // The window ticks items of a list, so its selection is always in list order, once each.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

RunOptions ParseRunOptions(const std::vector<std::string>& args) {
  const command_line::OptionMap reader =
      ReadOptions(args, {{"--home", "--prefs", "--pref", "--cities", "--genres", "--out"},
                         {"--all-genres", "--keep-history"}});
  RunOptions options;
  options.home = reader.Get("--home");
  if (reader.Has("--prefs")) {
    if (reader.Has("--pref") || reader.Has("--cities"))
      throw UsageError("option '--prefs' cannot be combined with '--pref'/'--cities'");
    options.prefectureKeys = ParseNumberList("--prefs", *reader.Get("--prefs"), 1, 47);
  } else if (reader.Has("--pref") || reader.Has("--cities")) {
    if (!reader.Has("--pref")) throw UsageError("option '--cities' needs '--pref K'");
    if (!reader.Has("--cities"))
      throw UsageError("option '--pref' needs '--cities NAME[,NAME...]'");
    options.cityPrefecture = ParseNumber("--pref", *reader.Get("--pref"), 1, 47);
    options.cityNames = SplitList("--cities", *reader.Get("--cities"));
  } else {
    throw UsageError("missing the areas: '--prefs K[,K...]' or '--pref K --cities NAME[,NAME...]'");
  }
  if (reader.Has("--all-genres") == reader.Has("--genres"))
    throw UsageError("give exactly one of '--all-genres' and '--genres I[,I...]'");
  options.allGenres = reader.Has("--all-genres");
  if (!options.allGenres)
    options.genres = ParseNumberList("--genres", *reader.Get("--genres"), 0, 47);
  options.keepHistory = reader.Has("--keep-history");
  if (!reader.Has("--out")) throw UsageError("missing '--out FILE'");
  options.outFile = *reader.Get("--out");
  if (options.outFile.empty()) throw UsageError("option '--out' needs a file name");
  return options;
}

AreasOptions ParseAreasOptions(const std::vector<std::string>& args) {
  const command_line::OptionMap reader = ReadOptions(args, {{"--home", "--pref"}, {}});
  AreasOptions options;
  options.home = reader.Get("--home");
  if (reader.Has("--pref"))
    options.prefecture = ParseNumber("--pref", *reader.Get("--pref"), 1, 47);
  return options;
}

RebuildOptions ParseRebuildOptions(const std::vector<std::string>& args) {
  const command_line::OptionMap reader = ReadOptions(args, {{"--home"}, {"--supplement"}});
  RebuildOptions options;
  options.home = reader.Get("--home");
  options.supplement = reader.Has("--supplement");
  return options;
}

const char* UsageText() {
  return "usage:\n"
         "  zelvino-cli run [--home DIR] (--prefs K[,K...] | --pref K --cities NAME[,NAME...])\n"
         "                  (--all-genres | --genres I[,I...]) [--keep-history] --out FILE\n"
         "  zelvino-cli rebuild-postal [--home DIR] [--supplement]\n"
         "  zelvino-cli areas [--home DIR] [--pref K]\n"
         "\n"
         "  --home DIR       program folder holding db/ (default: the executable's folder)\n"
         "  --prefs K,...    prefecture keys 1-47 (zelvino-cli areas lists them)\n"
         "  --pref K --cities NAME,...\n"
         "                   cities of prefecture K (zelvino-cli areas --pref K lists them)\n"
         "  --all-genres     one listing of all genres per address\n"
         "  --genres I,...   genre indexes 0-47\n"
         "  --keep-history   skip shops written by earlier runs\n"
         "  --out FILE       the CSV file to write (replaced if it exists)\n"
         "  --supplement     rebuild-postal: add the six fixed cities instead of refilling\n"
         "                   the whole postal table\n"
         "\n"
         "exit codes: 0 rows written, 1 nothing found, 2 bad usage or selection,\n"
         "            3 could not start or failed, 130 cancelled (Ctrl-C)\n";
}

}  // namespace zlv::cli
