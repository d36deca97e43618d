/*
 * Compares two texts without regard to ASCII case: the sizes must match, then each byte pair must
 * agree once A-Z are folded.
 */
#include "common/ascii.h"

namespace zlv::ascii {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLower(static_cast<unsigned char>(a[i])) != ToLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace zlv::ascii
