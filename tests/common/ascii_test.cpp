// The one case fold and the one trim: which bytes they touch, and which they must leave alone.
#include "common/ascii.h"

#include <gtest/gtest.h>

namespace zlv::ascii {
namespace {

TEST(AsciiTest, FoldsOnlyTheLettersAToZ) {
  struct Row {
    std::string_view a, b;
    bool equal;
  };
  const Row rows[] = {
      {"Content-Length", "content-length", true},
      {"NETWORK", "network", true},
      {"", "", true},
      {"abc", "abcd", false},
      // A fold that sets bit 0x20 would pair these; only letters pair.
      {"@[`{", "`{@[", false},
      {"\xC0\xDA", "\xE0\xFA", false},
      {"\x83\x41", "\x83\x61", true},  // byte-wise: a CP932 trail byte folds (cp932.h avoids it)
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.equal, EqualsNoCase(row.a, row.b)) << row.a << " / " << row.b;
  }
  EXPECT_EQ('z', ToLower('Z'));
  EXPECT_EQ(0xDA, ToLower(0xDA));
}

TEST(AsciiTest, TrimsControlsAndSpacesOrOnlySpacesAndTabs) {
  struct Row {
    std::string_view text, trimmed, spaceAndTab;
  };
  const Row rows[] = {
      {"\t\r\n a b \x01", "a b", "\r\n a b \x01"},
      {" \t key \t", "key", "key"},
      {"", "", ""},
      {" \t\x7f", "\x7f", "\x7f"},              // DEL is not blank
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // nor is a byte >= 0x80
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.trimmed, Trim(row.text));
    EXPECT_EQ(row.spaceAndTab, Trim(row.text, IsSpaceOrTab));
  }
}

}  // namespace
}  // namespace zlv::ascii
