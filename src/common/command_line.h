// The one command-line reader of zelvino-cli and zlv-sim: long options with a value, flags,
// comma lists and integers. Each program keeps its own fixed wording and its own rules for
// repeats, so the reader reports what went wrong as a kind and the argument, and words nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::command_line {

enum class Problem {
  kNotAnOption,    // an argument that does not start with "--"
  kUnknownOption,  // a name the grammar does not list
  kTakesNoValue,   // "--flag=value"
  kNeedsValue,     // an option that takes a value, given last
  kGivenTwice,     // (OptionMap only)
};

class Error : public std::runtime_error {
 public:
  Error(Problem problem, std::string argument);
  Problem problem() const { return problem_; }
  // The option's name ("--out", without any "=value"), or the argument as given.
  const std::string& argument() const { return argument_; }

 private:
  Problem problem_;
  std::string argument_;
};

struct Grammar {
  std::vector<std::string_view> withValue;  // "--name value"
  std::vector<std::string_view> flags;      // "--name"
  // Also "--name=value". Without it, "--name=value" is an unknown option of that whole name.
  bool inlineValues = false;
};

struct Option {
  std::string name;
  std::string value;  // "" for a flag
};

// Reads the options one at a time, so that a program that checks values as they come reports
// the first bad argument on the line, whatever follows it.
class Scanner {
 public:
  Scanner(const std::vector<std::string>& args, Grammar grammar);
  // The next option, or nullopt after the last. Throws Error. A value is the next argument
  // whatever it looks like ("--out --x" gives --out the value "--x").
  std::optional<Option> Next();

 private:
  const std::vector<std::string>& args_;
  Grammar grammar_;
  std::size_t next_ = 0;
};

// Every option of the line, each allowed once (Error kGivenTwice at the second).
class OptionMap {
 public:
  OptionMap(const std::vector<std::string>& args, Grammar grammar);
  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  std::optional<std::string> Get(const std::string& name) const;

 private:
  std::map<std::string, std::string> values_;
};

// Every item between commas, empty ones included: "" gives one empty item, "a," two items.
std::vector<std::string> SplitCommas(std::string_view text);

enum class NumberSyntax {
  kDigits,  // decimal digits, a leading "-" allowed, nothing else
  kStrtol,  // what strtol/strtoull take in base 10, wholly: leading white space and a sign too
};

// The number when the whole text is one in the syntax and lies in [min, max].
std::optional<int> ParseInt(std::string_view text, int min, int max, NumberSyntax syntax);
// An unsigned 64-bit number; kStrtol wraps a negative one around as strtoull does.
std::optional<std::uint64_t> ParseUint64(std::string_view text, NumberSyntax syntax);

}  // namespace zlv::command_line
