/*
 * Lists each kNetworkKeys key with its comment in code page 932 and its value from a default
 * NetworkSettings through the key's member pointer, or empty when the key has none.
 */
#include "common/network_defaults.h"

#include <string>
#include <vector>

#include "common/cp932.h"
#include "common/settings.h"

namespace zlv {

bool AddMissingNetworkKeys(const std::filesystem::path& programFolder) {
  const NetworkSettings defaults;
  std::vector<CommentedIniValue> entries;
  for (const NetworkKey& key : kNetworkKeys) {
    entries.push_back({cp932::FromUtf8(key.comment), key.name,
                       key.number ? std::to_string(defaults.*key.number) : std::string()});
  }
  return AddMissingIniValues(SettingsPath(programFolder), "Network", entries);
}

}  // namespace zlv
