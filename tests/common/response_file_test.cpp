/*
 * Tests LoadLines and RemoveResponseFile. LoadLines splits on CR LF, LF or a lone CR, adds no
 * empty line for a final line end, drops NUL bytes and replaces whatever the vector held. For a
 * missing file it returns false and leaves the vector empty.
 */
#include "common/response_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zlv {
namespace {

TEST(ResponseFileTest, BreaksAtEveryKindOfLineEnd) {
  test::TempDir dir;
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r\rc", {"a", "b", "", "c"}},
      {"\n\n", {"", ""}},
      {"a\r", {"a"}},
      {"\r\n\r\nb\r\r\n", {"", "", "b", ""}},
      {std::string("2\0"
                   "003\r\nna\0me\0",
                   13),
       {"2003", "name"}},  // NUL bytes are dropped
  };
  for (const auto& c : cases) {
    test::WriteFile(dir / "tmp.dat", c.bytes);
    // The stale entry shows that the old contents are replaced, not appended to.
    std::vector<std::string> lines{"stale"};
    ASSERT_TRUE(LoadLines(dir / "tmp.dat", lines));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(ResponseFileTest, MissingFileGivesNoLines) {
  test::TempDir dir;
  test::WriteFile(dir / "tmp.dat", "old answer");
  RemoveResponseFile(dir / "tmp.dat");
  RemoveResponseFile(dir / "tmp.dat");  // a second removal is harmless
  std::vector<std::string> lines{"stale"};
  EXPECT_FALSE(LoadLines(dir / "tmp.dat", lines));
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace zlv
