// The settings reader on arbitrary file contents.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The folder is fixed for the process, so every input rewrites the same settings file, and the
  // pid keeps parallel fuzzing processes apart.
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zlv-fuzz-settings-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "db");
  {
    // The inner scope closes the stream, so the bytes reach the file before the readers open it.
    std::ofstream out(zlv::SettingsPath(folder), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  zlv::LoadNetworkSettings(folder);
  zlv::ReadIniValue(zlv::SettingsPath(folder), "Config", "Arealist");
  // The write falls between two reads, so the second read parses the file as the writer left it.
  zlv::WriteIniValue(zlv::SettingsPath(folder), "Config", "Save", "1");
  zlv::ReadIniValue(zlv::SettingsPath(folder), "Network", "PortalRoot");
  return 0;
}
