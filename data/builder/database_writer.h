// Fills a database that has the empty schema with the reference data: T01_AREA, T02_CITY and
// T03_POST, and stamps its data version (PRAGMA user_version, see store/reference_update.h), in
// one transaction.
#pragma once

#include <filesystem>

#include "reference_data.h"

namespace zlv::refdata {

struct WrittenCounts {
  int prefectures = 0;
  int cities = 0;
  int postalCodes = 0;
};

// Throws std::runtime_error (or zlv::StoreError) when the data does not match the
// prefecture list the program shows, or a city name repeats within a prefecture.
WrittenCounts WriteReferenceData(const ReferenceData& data, int dataVersion,
                                 const std::filesystem::path& databaseFile);

}  // namespace zlv::refdata
