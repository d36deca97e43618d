// zlv-builddb MASTER_DIR OUTPUT_DB
// Builds the shipped reference database from the pinned data package. The database is
// written under a temporary name and renamed when complete, so an interrupted build never
// leaves a half-filled file where the program looks for it.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "database_writer.h"
#include "reference_data.h"
#include "store/store.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zlv-builddb MASTER_DIR OUTPUT_DB\n";
    return 2;
  }
  const fs::path masterDir = argv[1];
  const fs::path output = argv[2];
  fs::path temporary = output;
  temporary += ".tmp";
  try {
    const auto data = zlv::refdata::LoadReferenceData(masterDir);
    const int dataVersion = zlv::refdata::LoadDataVersion(masterDir);
    if (output.has_parent_path()) fs::create_directories(output.parent_path());
    fs::remove(temporary);
    zlv::Store::CreateSchema(temporary);
    const auto counts = zlv::refdata::WriteReferenceData(data, dataVersion, temporary);
    fs::rename(temporary, output);
    std::cout << "zlv-builddb: " << counts.prefectures << " prefectures, " << counts.cities
              << " cities, " << counts.postalCodes << " postal codes, data version " << dataVersion
              << " -> " << output.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    std::cerr << "zlv-builddb: " << e.what() << "\n";
    return 1;
  }
}
