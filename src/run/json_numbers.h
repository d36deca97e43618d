// The whole numbers of the run's own JSON texts (its counts, its selection's keys), read back
// from a record anyone who can write the program folder can edit. The program writes them as
// whole numbers in int's range; a fraction, a number beyond int or another type is refused as
// a JSON error, like any value of the wrong type, instead of being cast (a cast of a number
// beyond the type's range is undefined, and a wrapped one could pass a range check).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <vector>

namespace zlv {

template <typename Json>
int WholeNumber(const Json& value) {
  constexpr std::int64_t kLeast = std::numeric_limits<int>::min();
  constexpr std::int64_t kMost = std::numeric_limits<int>::max();
  if (value.is_number_unsigned()) {
    const auto number = value.template get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(kMost)) return static_cast<int>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.template get<std::int64_t>();
    if (number >= kLeast && number <= kMost) return static_cast<int>(number);
  } else {
    throw Json::type_error::create(302, "not a whole number", &value);
  }
  throw Json::out_of_range::create(406, "a whole number beyond int", &value);
}

// The member key of object as a whole number, or fallback when it has no such member.
template <typename Json>
int WholeNumberOr(const Json& object, const char* key, int fallback) {
  if (!object.is_object()) throw Json::type_error::create(306, "not an object", &object);
  const auto found = object.find(key);
  return found == object.end() ? fallback : WholeNumber(*found);
}

template <typename Json>
std::vector<int> WholeNumbers(const Json& array) {
  if (!array.is_array()) throw Json::type_error::create(302, "not an array", &array);
  std::vector<int> numbers;
  for (const Json& value : array) numbers.push_back(WholeNumber(value));
  return numbers;
}

}  // namespace zlv
