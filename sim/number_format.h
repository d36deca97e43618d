// Numbers as the portal prints them: with thousands separators (1,500).
#pragma once

#include <string>

namespace zlv::sim {

inline std::string Thousands(int n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace zlv::sim
