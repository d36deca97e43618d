// Characters CP932 cannot hold, carried through a run's CP932 text: every decision sees "?",
// the UTF-8 formats get the character back.
#include "common/carried_characters.h"

#include <gtest/gtest.h>

#include <set>

#include "common/cp932.h"

namespace zlv::cp932 {
namespace {

struct CarryCase {
  const char* page;      // UTF-8 as the page has it
  const char* decided;   // what every decision and the Shift_JIS file see, UTF-8
  const char* restored;  // what the UTF-8 formats get
};

TEST(CarriedCharacters, EachCharacterAsTheFormatsSeeIt) {
  const CarryCase cases[] = {
      {"Café Lune", "Caf? Lune", "Café Lune"},
      {"♡ハート", "?ハート", "♡ハート"},
      {"한국어", "???", "한국어"},
      {"𠮷田", "?田", "𠮷田"},
      {"麺🍜屋🎉", "麺?屋?", "麺🍜屋🎉"},
      // Held by CP932 through Windows' mapping: as CP932 gives it back, in every format.
      {"11:30〜23:00", "11:30～23:00", "11:30～23:00"},
      {"a\u00A0b\u2212\u2016\u00A2\u00A3\u00AC", "a b－∥￠￡￢", "a b－∥￠￡￢"},
      // A private-use character CP932 holds (F040) is its own, never a carried one.
      {"\uE000", "\uE000", "\uE000"},
  };
  CarryTable table;
  for (const CarryCase& c : cases) {
    const std::string carried = FromUtf8(c.page, table);
    EXPECT_EQ(WithoutCarried(carried), FromUtf8(c.page)) << c.page;
    EXPECT_EQ(ToUtf8(WithoutCarried(carried)), c.decided) << c.page;
    EXPECT_EQ(ToUtf8(carried), c.decided) << c.page;  // the screen, without the table
    EXPECT_EQ(ToUtf8(carried, table), c.restored) << c.page;
  }
  EXPECT_EQ(FromUtf8("\uE000", table), "\xF0\x40");
  EXPECT_EQ(table.size(), 8u);  // é ♡ 한 국 어 𠮷 🍜 🎉
}

// Every code the table can hand out, and what happens after the last.
TEST(CarriedCharacters, TheWholeTable) {
  CarryTable table;
  std::set<std::string> codes;
  std::string text;
  for (char32_t cp = 0x1F000; cp < 0x1F000 + CarryTable::kCapacity; ++cp) {
    std::string code;
    ASSERT_TRUE(table.Append(cp, code));
    ASSERT_EQ(code.size(), 2u);
    const auto lead = static_cast<unsigned char>(code[0]);
    const auto trail = static_cast<unsigned char>(code[1]);
    EXPECT_TRUE(lead == 0x85 || lead == 0x86 || lead == 0xEB || lead == 0xEC || lead == 0xEF);
    EXPECT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F);
    EXPECT_TRUE(IsCarryCode(lead, trail));
    // No converter gives these codes a meaning, and they never reach F040-F9FC.
    EXPECT_EQ(ToUtf8(code), "?");
    EXPECT_EQ(table.CodePointOf(static_cast<std::uint16_t>(lead << 8 | trail)), cp);
    codes.insert(code);
    text += code;
  }
  EXPECT_EQ(codes.size(), CarryTable::kCapacity);
  EXPECT_EQ(WithoutCarried(text), std::string(CarryTable::kCapacity, '?'));
  std::string again;
  ASSERT_TRUE(table.Append(0x1F000, again));  // a character met before keeps its code
  EXPECT_EQ(again, text.substr(0, 2));
  // Full: a new character is "?" in every format, and counted once.
  EXPECT_EQ(FromUtf8("x\U0001FFFFy\U0001FFFF", table), "x?y?");
  EXPECT_EQ(table.Refused(), 1u);
  EXPECT_EQ(table.CodePointOf(0x8540), 0x1F000u);
  EXPECT_EQ(CarryTable().CodePointOf(0x8540), 0u);  // another run's code means nothing here
  EXPECT_FALSE(IsCarryCode(0xF0, 0x40));
  EXPECT_FALSE(IsCarryCode(0x85, 0x7F));
}

// A carried code's trail byte may look like ASCII: the "?" view walks by characters, and so
// does every search.
TEST(CarriedCharacters, TrailBytesAreNeverTakenForText) {
  CarryTable table;
  std::string text;
  for (char32_t cp = 0x1F300; cp < 0x1F300 + 40; ++cp) table.Append(cp, text);
  // 0x85 as a trail byte of an assigned character ("ー" is 81 5B, "ｅ" 82 85) stays.
  const std::string assigned = FromUtf8("ｅ");
  EXPECT_EQ(WithoutCarried(assigned + text), assigned + std::string(40, '?'));
  EXPECT_FALSE(HasCarried(assigned));
  EXPECT_TRUE(HasCarried(assigned + text));
  EXPECT_EQ(Find(text, "a"), npos);
}

}  // namespace
}  // namespace zlv::cp932
