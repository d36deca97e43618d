// The address completions the system applies to a shop's address, on CP932 text: the
// prefecture put in front of an address that begins with its city, and the query text sent
// to the address-to-postal-code service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/reference_data.h"

namespace zlv::sim {

struct PrefectureCompletion {
  std::string prefecture;  // CP932; empty when nothing is put in front
  bool ambiguous = false;  // the city part matches cities of more than one prefecture
};
PrefectureCompletion CompletePrefecture(const ReferenceData& data, std::string_view address);

// The service query as the server receives it after URL decoding (UTF-8), or nullopt when
// the system sends no request for this address.
std::optional<std::string> PostalQuery(std::string_view address);

// Half-width characters to full width, as the system's conversion does (CP932 in and out).
std::string FullWidth(std::string_view text);

}  // namespace zlv::sim
