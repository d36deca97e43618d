// The listings a run has read, by the listing itself: its path (area code, and genre code
// unless all genres), as in the listing's URL. Two addresses with the same listing read it
// once; one address text with two area codes reads both. A listing is remembered only once
// its page was read (a response came, whatever its status), so a listing whose request failed
// is asked for again when the walk meets it again. Cleared when a run starts; a resumed run
// starts with what the interrupted one had read.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zlv {

class ListingMemory {
 public:
  bool AlreadyRead(std::string_view listingPath) const { return read_.count(listingPath) > 0; }
  void MarkRead(std::string_view listingPath) {
    if (read_.emplace(listingPath).second) newlyRead_.emplace_back(listingPath);
  }
  void Clear() {
    read_.clear();
    newlyRead_.clear();
  }
  // The listings marked since the last call, in the order read (what a run's record lacks).
  std::vector<std::string> TakeNewlyRead() { return std::exchange(newlyRead_, {}); }

 private:
  std::set<std::string, std::less<>> read_;
  std::vector<std::string> newlyRead_;
};

}  // namespace zlv
