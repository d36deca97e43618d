// The postal-code search site's search and list pages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/postal_site_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    // Each newline ends the current line and is not kept in it.
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  // The piece after the last newline is added even when it is empty, so the input "a\n" gives the
  // lines "a" and "".
  lines.push_back(line);
  zlv::ParseNextQuery(lines);
  zlv::ParsePostalCodes(lines);
  return 0;
}
