/*
 * Reads long options from an argument list and turns option values into numbers. Scanner walks the
 * arguments with one cursor, splitting "--name=value" when the grammar allows it and taking the
 * next argument as the value of a withValue option. OptionMap drains a Scanner into a map and
 * rejects repeats. The number parsers accept a text only when it is consumed whole.
 */
#include "common/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace zlv::command_line {
namespace {

bool Lists(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Error::Error(Problem problem, std::string argument)
    : std::runtime_error(argument), problem_(problem), argument_(std::move(argument)) {}

Scanner::Scanner(const std::vector<std::string>& args, Grammar grammar)
    : args_(args), grammar_(std::move(grammar)) {}

std::optional<Option> Scanner::Next() {
  if (next_ >= args_.size()) return std::nullopt;
  Option option{args_[next_++], ""};
  // rfind at position 0 tests only the prefix, so "-x" and "x" fail here before any grammar
  // lookup.
  if (option.name.rfind("--", 0) != 0) throw Error(Problem::kNotAnOption, option.name);
  bool inlineValue = false;
  // The split is at the first "=", so "--out=a=b" gives --out the value "a=b"; without
  // inlineValues the whole argument is looked up as a name.
  if (const std::size_t eq = option.name.find('=');
      grammar_.inlineValues && eq != std::string::npos) {
    option.value = option.name.substr(eq + 1);
    option.name.resize(eq);
    inlineValue = true;
  }
  const bool takesValue = Lists(grammar_.withValue, option.name);
  const bool isFlag = Lists(grammar_.flags, option.name);
  if (!takesValue && !isFlag) throw Error(Problem::kUnknownOption, option.name);
  if (isFlag && inlineValue) throw Error(Problem::kTakesNoValue, option.name);
  if (takesValue && !inlineValue) {
    // The cursor has already passed the option itself, so this checks that a following argument
    // exists.
    if (next_ >= args_.size()) throw Error(Problem::kNeedsValue, option.name);
    option.value = args_[next_++];
  }
  return option;
}

OptionMap::OptionMap(const std::vector<std::string>& args, Grammar grammar) {
  Scanner scanner(args, std::move(grammar));
  while (std::optional<Option> option = scanner.Next()) {
    // emplace keeps the first value and reports false for a repeated name, which becomes
    // kGivenTwice.
    if (!values_.emplace(option->name, option->value).second)
      throw Error(Problem::kGivenTwice, option->name);
  }
}

std::optional<std::string> OptionMap::Get(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // On the last item comma is npos, and substr clamps that huge length to the rest of the text.
    items.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

std::optional<int> ParseInt(std::string_view text, int min, int max, NumberSyntax syntax) {
  long long value = 0;
  if (syntax == NumberSyntax::kDigits) {
    // from_chars into an int reports an error for values outside int, before the range check
    // below.
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    value = number;
  } else {
    const std::string copy(text);  // strtol wants a terminated string
    char* end = nullptr;
    // errno is cleared first because strtol sets it only on failure; ERANGE marks a value beyond
    // long.
    errno = 0;
    value = std::strtol(copy.c_str(), &end, 10);
    if (end == copy.c_str() || end != copy.c_str() + copy.size() || errno == ERANGE) return {};
  }
  // Both branches meet here, so a kStrtol value that fits long but lies outside [min, max] is
  // rejected before the narrowing cast.
  if (value < min || value > max) return {};
  return static_cast<int>(value);
}

std::optional<std::uint64_t> ParseUint64(std::string_view text, NumberSyntax syntax) {
  if (syntax == NumberSyntax::kDigits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return value;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 10);
  if (end == copy.c_str() || end != copy.c_str() + copy.size() || errno == ERANGE) return {};
  return static_cast<std::uint64_t>(value);
}

}  // namespace zlv::command_line
