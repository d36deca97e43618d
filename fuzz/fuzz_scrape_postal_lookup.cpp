// The address-to-postal-code service: the code read from its answer's first line (taken as
// it is, unconverted), and the query and prefecture completion built from a shop's address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/text_utils.h"
#include "fuzz_support.h"
#include "portal/address_completion.h"
#include "portal/postal_lookup.h"

namespace {

void Address(const std::string& address) {
  const std::string city = zlv::CityPartOf(address);
  if (city.size() > address.size() || address.compare(0, city.size(), city) != 0) __builtin_trap();
  if (const auto query = zlv::PostalQueryText(address)) {
    zlv::endpoints::PostalLookupUrl("https://127.0.0.1:1",
                                    Unicommon::UrlEncode(zlv::cp932::ToUtf8(*query)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kPostalMark = zlv::Sjis("〒");
  const std::vector<std::string> lines = zlv::fuzz::ResponseLines(data, size);
  if (!lines.empty()) {
    const std::string code = zlv::PostalCodeFromAnswer(lines.front());
    if (!code.empty() && code.compare(0, kPostalMark.size(), kPostalMark) != 0) __builtin_trap();
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Address(bytes);                                          // any bytes, as CP932
  Address(zlv::cp932::FromUtf8(zlv::cp932::Trim(bytes)));  // a page's text, converted
  return 0;
}
