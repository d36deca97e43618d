// The listings a run has already requested, by delivery address and genre entry. An address
// that several postal codes (or one answer twice) give is read once per genre; letter case
// does not make an address new. Cleared when a run starts.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace zlv {

class RequestedListings {
 public:
  // True the first time the (address, genre) pair is met; records it.
  bool FirstRequest(std::string_view address, int genre);
  void Clear() { seen_.clear(); }

 private:
  std::set<std::pair<std::string, int>> seen_;
};

}  // namespace zlv
