#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace zlv::cli {
namespace {

// Options as name -> value ("" for flags), accepting "--name value" and "--name=value".
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
               const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      std::string name = args[i];
      std::optional<std::string> value;
      if (name.rfind("--", 0) != 0) throw UsageError("unexpected argument '" + name + "'");
      if (const std::size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      const bool takesValue = std::count(withValue.begin(), withValue.end(), name) > 0;
      const bool isFlag = std::count(flags.begin(), flags.end(), name) > 0;
      if (!takesValue && !isFlag) throw UsageError("unknown option '" + name + "'");
      if (isFlag && value) throw UsageError("option '" + name + "' takes no value");
      if (takesValue && !value) {
        if (i + 1 >= args.size()) throw UsageError("option '" + name + "' needs a value");
        value = args[++i];
      }
      if (!values_.emplace(name, value.value_or("")).second)
        throw UsageError("option '" + name + "' given twice");
    }
  }

  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  std::optional<std::string> Get(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

 private:
  std::map<std::string, std::string> values_;
};

std::vector<std::string> SplitList(const std::string& option, const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma - start);
    if (item.empty()) throw UsageError("option '" + option + "' has an empty item: '" + text + "'");
    items.push_back(std::move(item));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

int ParseNumber(const std::string& option, const std::string& text, int min, int max) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min ||
      value > max) {
    throw UsageError("option '" + option + "': '" + text + "' is not a number from " +
                     std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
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
  const OptionReader reader(args, {"--home", "--prefs", "--pref", "--cities", "--genres", "--out"},
                            {"--all-genres", "--keep-history"});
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
  const OptionReader reader(args, {"--home", "--pref"}, {});
  AreasOptions options;
  options.home = reader.Get("--home");
  if (reader.Has("--pref"))
    options.prefecture = ParseNumber("--pref", *reader.Get("--pref"), 1, 47);
  return options;
}

RebuildOptions ParseRebuildOptions(const std::vector<std::string>& args) {
  const OptionReader reader(args, {"--home"}, {"--supplement"});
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
