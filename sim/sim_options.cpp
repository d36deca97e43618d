#include "sim/sim_options.h"

#include <stdexcept>

namespace zlv::sim {
namespace {

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

int ToInt(const std::string& option, const std::string& text, int lo, int hi) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || value < lo || value > hi) {
    throw std::invalid_argument(option + ": not a number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + ": " + text);
  }
  return value;
}

}  // namespace

const char* const kUsage =
    "usage: zlv-sim --dir DIR [--port N] [--db FILE] [--seed S] [--faults RULES]\n"
    "       zlv-sim --truth --root URL [--db FILE] [--seed S]\n"
    "               (--prefs K[,K...] | --pref K --cities NAME[,NAME...])\n"
    "               (--all-genres | --genres I[,I...]) [--known FILE] [--no-postal-lookup]\n"
    "       zlv-sim --postal-codes [--db FILE] [--seed S] [--pref K]\n";

SimOptions ParseOptions(const std::vector<std::string>& args) {
  SimOptions o;
  bool haveGenres = false, havePrefs = false, haveCities = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + ": needs a value");
      return args[++i];
    };
    if (a == "--truth") {
      o.mode = Mode::kTruth;
    } else if (a == "--postal-codes") {
      o.mode = Mode::kPostalCodes;
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "--port") {
      o.port = ToInt(a, value(), 0, 65535);
    } else if (a == "--db") {
      o.db = value();
    } else if (a == "--seed") {
      const std::string& v = value();
      try {
        std::size_t used = 0;
        o.seed = std::stoull(v, &used);
        if (used != v.size()) throw std::invalid_argument(v);
      } catch (const std::exception&) {
        throw std::invalid_argument("--seed: not a number: " + v);
      }
    } else if (a == "--faults") {
      o.faults = value();
    } else if (a == "--root") {
      o.root = value();
    } else if (a == "--prefs") {
      for (const std::string& k : SplitList(value()))
        o.selection.prefectures.push_back(ToInt(a, k, 1, 47));
      havePrefs = true;
    } else if (a == "--pref") {
      o.selection.cityPrefecture = o.postalPref = ToInt(a, value(), 1, 47);
    } else if (a == "--cities") {
      o.selection.cities = SplitList(value());
      haveCities = true;
    } else if (a == "--all-genres") {
      o.selection.genres = {-1};
      haveGenres = true;
    } else if (a == "--genres") {
      for (const std::string& g : SplitList(value()))
        o.selection.genres.push_back(ToInt(a, g, 0, 47));
      haveGenres = true;
    } else if (a == "--known") {
      o.knownFile = value();
    } else if (a == "--no-postal-lookup") {
      o.postalLookup = false;
    } else {
      throw std::invalid_argument("unknown argument: " + a);
    }
  }
  if (o.mode == Mode::kServe && o.dir.empty()) throw std::invalid_argument("--dir is required");
  if (o.mode == Mode::kTruth) {
    if (o.root.empty()) throw std::invalid_argument("--truth needs --root");
    if (havePrefs == haveCities)
      throw std::invalid_argument("--truth needs --prefs or --pref with --cities");
    if (haveCities && o.selection.cityPrefecture == 0)
      throw std::invalid_argument("--cities needs --pref");
    if (!haveGenres || o.selection.genres.empty())
      throw std::invalid_argument("--truth needs --all-genres or --genres");
  }
  return o;
}

}  // namespace zlv::sim
