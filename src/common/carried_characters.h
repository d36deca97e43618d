// Characters of a page that code page 932 cannot hold, carried through the CP932 text of a run
// as double-byte codes that code page 932 leaves unassigned, so that the formats that can hold
// them (UTF-8) get them back. Every decision on the text sees such a code as the one byte "?":
// WithoutCarried gives that view, and ToUtf8 without the table shows "?" for it.
//
// Only lead bytes 85, 86, EB, EC and EF are used: they are wholly unassigned (no converter
// decodes them). F040-F9FC is never used: it stands for U+E000-U+E757, which pages may carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zlv::cp932 {

// True for a double-byte code the table may hand out.
bool IsCarryCode(unsigned char lead, unsigned char trail);

class CarryTable {
 public:
  // Every code the table can hand out: 5 lead bytes of 188 trail bytes.
  static constexpr std::size_t kCapacity = 940;

  // Appends the code that stands for cp (the one it already has, or a new one); false when
  // the table is full and cp has none (the caller writes "?").
  bool Append(char32_t cp, std::string& out);
  // The code point a code stands for; 0 when the table gave it out for none.
  char32_t CodePointOf(std::uint16_t code) const;
  // Distinct characters that found the table full.
  std::size_t Refused() const { return refused_.size(); }
  std::size_t size() const { return codePoints_.size(); }

 private:
  std::unordered_map<char32_t, std::uint16_t> codes_;
  std::vector<char32_t> codePoints_;  // by the order the codes were handed out
  std::unordered_set<char32_t> refused_;
};

// The text as every decision sees it: each carried code (whatever table gave it) one "?".
std::string WithoutCarried(std::string_view text);
// True when the text holds a carried code.
bool HasCarried(std::string_view text);

}  // namespace zlv::cp932
