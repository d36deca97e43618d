// The portal's answer to a postal code (the address API), taken apart the portal's way: the
// first line cut at every comma regardless of JSON nesting, each piece recognised by the
// first three letters of its key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zlv {

struct DeliveryAddress {
  std::size_t item = 0;  // index of its "pos" piece in the answer
  std::string areaCode;
  std::string address;  // region name followed by the sub-area name
};

struct AddressAnswer {
  std::vector<DeliveryAddress> addresses;  // answer order; only those before a failure
  bool failed = false;                     // a "dat" piece said "failure"
  bool recognised = false;                 // a piece with a key the walk reads was there
  std::size_t failedItem = 0;
};

// firstLine: the answer's first line, trimmed and converted to CP932.
AddressAnswer ParseAddressAnswer(std::string_view firstLine);

}  // namespace zlv
