// The listings a run has read, by the listing itself: its path (area code, and genre code
// unless all genres), as in the listing's URL. Two addresses with the same listing read it
// once; one address text with two area codes reads both. A listing is remembered only once
// its page was read (a response came, whatever its status), so a listing whose request failed
// is asked for again when the walk meets it again. Cleared when a run starts.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace zlv {

class ListingMemory {
 public:
  bool AlreadyRead(std::string_view listingPath) const { return read_.count(listingPath) > 0; }
  void MarkRead(std::string_view listingPath) { read_.emplace(listingPath); }
  void Clear() { read_.clear(); }

 private:
  std::set<std::string, std::less<>> read_;
};

}  // namespace zlv
