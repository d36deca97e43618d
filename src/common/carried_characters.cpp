/*
 * Maps code points that CP932 cannot hold to unassigned double-byte codes, in the order the
 * characters first appear. Index n of codePoints_ is given the nth code under the five lead bytes,
 * and IndexOf turns a code back into that index. WithoutCarried and HasCarried walk the text one
 * character at a time with CharLength, so a carried code is recognised only as a whole two-byte
 * character.
 */
#include "common/carried_characters.h"

#include <array>

#include "common/cp932.h"

namespace zlv::cp932 {
namespace {

constexpr std::array<unsigned char, 5> kCarryLeads = {0x85, 0x86, 0xEB, 0xEC, 0xEF};
constexpr std::size_t kTrailsPerLead = 188;  // 40-7E and 80-FC

bool IsCarryLead(unsigned char lead) {
  for (unsigned char c : kCarryLeads) {
    if (c == lead) return true;
  }
  return false;
}

bool IsTrail(unsigned char trail) { return trail >= 0x40 && trail <= 0xFC && trail != 0x7F; }

std::uint16_t CodeAt(std::size_t index) {
  const unsigned lead = kCarryLeads[index / kTrailsPerLead];
  // Trail 0x7F is skipped: index 63 gives 0x40 + 63 = 0x7F, which is bumped to 0x80. Index 187
  // then ends at 0xFC, and index 188 starts lead 0x86 at trail 0x40.
  unsigned trail = 0x40 + static_cast<unsigned>(index % kTrailsPerLead);
  if (trail >= 0x7F) ++trail;
  return static_cast<std::uint16_t>(lead << 8 | trail);
}

std::size_t IndexOf(std::uint16_t code) {
  const unsigned lead = code >> 8;
  const unsigned trail = code & 0xFF;
  std::size_t block = 0;
  while (kCarryLeads[block] != lead) ++block;
  // Inverse of CodeAt: 0x8580 gives 0x80 - 0x40 - 1 = 63. This is reached only after IsCarryCode
  // accepted the code, so the lead byte is always found.
  return block * kTrailsPerLead + (trail - 0x40) - (trail > 0x7F ? 1 : 0);
}

}  // namespace

bool IsCarryCode(unsigned char lead, unsigned char trail) {
  return IsCarryLead(lead) && IsTrail(trail);
}

bool CarryTable::Append(char32_t cp, std::string& out) {
  auto found = codes_.find(cp);
  if (found == codes_.end()) {
    // A refused character is kept in a set, so Refused counts each distinct character once.
    if (codePoints_.size() >= kCapacity) {
      refused_.insert(cp);
      return false;
    }
    found = codes_.emplace(cp, CodeAt(codePoints_.size())).first;
    codePoints_.push_back(cp);
  }
  out.push_back(static_cast<char>(found->second >> 8));
  out.push_back(static_cast<char>(found->second & 0xFF));
  return true;
}

char32_t CarryTable::CodePointOf(std::uint16_t code) const {
  if (!IsCarryCode(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)))
    return 0;
  const std::size_t index = IndexOf(code);
  return index < codePoints_.size() ? codePoints_[index] : 0;
}

std::string WithoutCarried(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    if (length == 2 &&
        IsCarryCode(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))) {
      out.push_back('?');
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool HasCarried(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    if (length == 2 &&
        IsCarryCode(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1])))
      return true;
    i += length;
  }
  return false;
}

}  // namespace zlv::cp932
