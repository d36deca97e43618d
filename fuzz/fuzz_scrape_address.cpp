// The address API's answer: its first line as the run reads it (trimmed and converted from
// UTF-8 to CP932), then each delivery address turned into its listing request.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "fuzz_support.h"
#include "portal/address_answer.h"
#include "portal/genre_codes.h"
#include "run/listing_memory.h"

namespace {

void Walk(const zlv::AddressAnswer& answer, int genre) {
  zlv::ListingMemory read;
  for (const zlv::DeliveryAddress& address : answer.addresses) {
    if (address.areaCode.empty()) __builtin_trap();
    if (answer.failed && address.item >= answer.failedItem) __builtin_trap();
    const std::string path = genre == zlv::kAllGenres
                                 ? address.areaCode
                                 : address.areaCode + "/" + zlv::GetGenreCode(genre);
    if (read.AlreadyRead(path)) continue;
    zlv::endpoints::ListingUrl("https://127.0.0.1:1", path);
    read.MarkRead(path);
    if (!read.AlreadyRead(path)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int genre = size ? data[0] % 49 - 1 : zlv::kAllGenres;
  const std::vector<std::string> lines = zlv::fuzz::ResponseLines(data, size);
  if (!lines.empty()) {
    Walk(zlv::ParseAddressAnswer(zlv::cp932::FromUtf8(zlv::cp932::Trim(lines.front()))), genre);
  }
  // The same bytes taken as CP932 as they are (odd lead and trail bytes included).
  Walk(zlv::ParseAddressAnswer(std::string_view(reinterpret_cast<const char*>(data), size)), genre);
  return 0;
}
