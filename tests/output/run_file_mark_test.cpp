#include "output/run_file_mark.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/digest.h"
#include "output/csv_file.h"
#include "temp_dir.h"

namespace zlv {
namespace {

// The shops a resume takes from the records beyond the mark of a UTF-8 file: a line whose first
// value is no UTF-8 (edited in, the run writes none) names no shop, so no empty ID reaches the
// history; the records around it still count.
TEST(RunFileMarkTest, ARecordBeyondTheMarkWithoutUtf8NamesNoShop) {
  test::TempDir dir;
  const std::string marked = CsvHeaderBytes(CsvEncoding::kUtf8WithBom) + "\"101\",\"a\"\r\n";
  const std::string file = marked +
                           "\"102\",\"b\"\r\n"
                           "\"\xE7\x82\xCC\",\"c\"\r\n"
                           "\"\xFF\",\"d\"\r\n"
                           "\"\",\"e\"\r\n"
                           "\"\xE5\xBA\x97\",\"f\"\r\n";
  test::WriteFile(dir / "out.csv", file);
  const int fd = ::open((dir / "out.csv").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileMark mark;
  mark.length = static_cast<long long>(marked.size());
  mark.lastRecordDigest = Sha256Hex("\"101\",\"a\"\r\n");
  const RunFileCheck check = CheckRunFile(fd, mark, dir / "out.csv", CsvEncoding::kUtf8WithBom);
  ::close(fd);
  EXPECT_EQ(check.problem, "");
  // 店 in CP932.
  EXPECT_EQ(check.shopsBeyondMark, (std::vector<std::string>{"102", "\x93\x58"}));
}

}  // namespace
}  // namespace zlv
