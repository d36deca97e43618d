/*
 * Turns the argument list into SimOptions for one of three modes: serving pages, printing ground
 * truth, or listing postal codes. A Scanner knows which options take a value and which stand
 * alone. Its errors, like every other failure here, leave as std::invalid_argument. Values are
 * converted as each option is met, and the requirements of the mode are checked only after the
 * last argument, so the order of options on the line does not matter to them.
 */
#include "sim/sim_options.h"

#include <optional>
#include <stdexcept>

#include "common/command_line.h"

namespace zlv::sim {
namespace {

using command_line::NumberSyntax;
using command_line::Problem;

// Empty items are skipped: "--prefs 1,,2" is prefectures 1 and 2.
std::vector<std::string> SplitList(const std::string& text) {
  // A value made only of commas gives no items, so "--genres ," later fails like a missing genre
  // option.
  std::vector<std::string> items;
  for (std::string& item : command_line::SplitCommas(text)) {
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

// Numbers are read as strtol reads them, leading blanks and a "+" included.
int ToInt(const std::string& option, const std::string& text, int lo, int hi) {
  // The range is checked as well: --prefs 48 or --port 70000 fail, and the message names the
  // allowed range.
  const std::optional<int> value = command_line::ParseInt(text, lo, hi, NumberSyntax::kStrtol);
  if (!value) {
    throw std::invalid_argument(option + ": not a number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + ": " + text);
  }
  return *value;
}

// Only a missing value has its own wording; every other scanner problem is reported as an unknown
// argument.
std::string Worded(const command_line::Error& e) {
  return e.problem() == Problem::kNeedsValue ? e.argument() + ": needs a value"
                                             : "unknown argument: " + e.argument();
}

}  // namespace

// The three forms match the three modes whose requirements ParseOptions checks at the end.
const char* const kUsage =
    "usage: zlv-sim --dir DIR [--port N] [--db FILE] [--seed S] [--faults RULES]\n"
    "               [--timing FILE]\n"
    "       zlv-sim --truth --root URL [--db FILE] [--seed S]\n"
    "               (--prefs K[,K...] | --pref K --cities NAME[,NAME...])\n"
    "               (--all-genres | --genres I[,I...]) [--known FILE] [--no-postal-lookup]\n"
    "               [--utf8]\n"
    "       zlv-sim --postal-codes [--db FILE] [--seed S] [--pref K]\n";

SimOptions ParseOptions(const std::vector<std::string>& args) {
  SimOptions o;
  // These record whether an option appeared at all, since the list it fills may still end up
  // empty.
  bool haveGenres = false, havePrefs = false, haveCities = false;
  // A repeated option overrides (a list adds to) what came before it.
  command_line::Scanner scanner(
      args, {{"--dir", "--port", "--db", "--seed", "--faults", "--timing", "--root", "--prefs",
              "--pref", "--cities", "--genres", "--known"},
             {"--truth", "--postal-codes", "--all-genres", "--no-postal-lookup", "--utf8"}});
  while (true) {
    std::optional<command_line::Option> option;
    try {
      option = scanner.Next();
    } catch (const command_line::Error& e) {
      throw std::invalid_argument(Worded(e));
    }
    if (!option) break;
    const std::string& a = option->name;
    const std::string& v = option->value;
    // The last mode flag wins; serving has no flag, as it is the default.
    if (a == "--truth") {
      o.mode = Mode::kTruth;
    } else if (a == "--postal-codes") {
      o.mode = Mode::kPostalCodes;
    } else if (a == "--dir") {
      o.dir = v;
    } else if (a == "--port") {
      o.port = ToInt(a, v, 0, 65535);
    } else if (a == "--db") {
      o.db = v;
    } else if (a == "--seed") {
      const std::optional<std::uint64_t> seed = command_line::ParseUint64(v, NumberSyntax::kStrtol);
      if (!seed) throw std::invalid_argument("--seed: not a number: " + v);
      o.seed = *seed;
    } else if (a == "--faults") {
      o.faults = v;
    } else if (a == "--timing") {
      o.timing = v;
    } else if (a == "--root") {
      o.root = v;
    } else if (a == "--prefs") {
      // Each --prefs appends, so --prefs 1 --prefs 2 selects both prefectures.
      for (const std::string& k : SplitList(v))
        o.selection.prefectures.push_back(ToInt(a, k, 1, 47));
      havePrefs = true;
    } else if (a == "--pref") {
      // One value serves both the city selection of --truth and the single prefecture of
      // --postal-codes.
      o.selection.cityPrefecture = o.postalPref = ToInt(a, v, 1, 47);
    } else if (a == "--cities") {
      o.selection.cities = SplitList(v);
      haveCities = true;
    } else if (a == "--all-genres") {
      // -1 stands for all genres; a later --genres appends to it rather than replacing it.
      o.selection.genres = {-1};
      haveGenres = true;
    } else if (a == "--genres") {
      for (const std::string& g : SplitList(v)) o.selection.genres.push_back(ToInt(a, g, 0, 47));
      haveGenres = true;
    } else if (a == "--known") {
      o.knownFile = v;
    } else if (a == "--no-postal-lookup") {
      o.postalLookup = false;
    } else if (a == "--utf8") {
      o.utf8 = true;
    }
  }
  // Only the requirements of the mode finally chosen are checked; --postal-codes has none.
  if (o.mode == Mode::kServe && o.dir.empty()) throw std::invalid_argument("--dir is required");
  if (o.mode == Mode::kTruth) {
    if (o.root.empty()) throw std::invalid_argument("--truth needs --root");
    // Exactly one of the two selections is allowed, so both and neither fail; --pref alone counts
    // as neither, because only --cities sets haveCities.
    if (havePrefs == haveCities)
      throw std::invalid_argument("--truth needs --prefs or --pref with --cities");
    if (haveCities && o.selection.cityPrefecture == 0)
      throw std::invalid_argument("--cities needs --pref");
    // --genres with only empty items leaves the list empty, which fails the same way as no genre
    // option at all.
    if (!haveGenres || o.selection.genres.empty())
      throw std::invalid_argument("--truth needs --all-genres or --genres");
  }
  return o;
}

}  // namespace zlv::sim
