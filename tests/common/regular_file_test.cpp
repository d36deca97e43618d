// The one check for files we read: whatever stands at a name (a FIFO, a device, a folder, a link
// to one of these, a huge or a growing file) is refused at once, with its kind, and never waited
// on or read without end.
#include "common/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::RegularFile;
using zlv::RegularFileRules;
using zlv::test::TempDir;
using zlv::test::WriteFile;

constexpr std::uintmax_t kLimit = 1024 * 1024;

// Opens and reads path under a watchdog: an open or a read that waits fails the test, and the
// FIFO it waits on is opened from the other end so that the test goes on.
std::string ProblemOf(const fs::path& path, const RegularFileRules& rules,
                      bool* missing = nullptr) {
  auto attempt = std::async(std::launch::async, [&] {
    RegularFile file = RegularFile::Open(path, kLimit, "テストのファイル", rules);
    if (missing) *missing = file.Missing();
    if (!file.IsOpen()) return file.Problem();
    std::string bytes;
    return file.ReadAll(bytes, kLimit);
  });
  if (attempt.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "waits on " << path;
    ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK));
  }
  return attempt.get();
}

TEST(RegularFile, RefusesEveryKindButARegularFileWithoutWaiting) {
  TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(dir / "plain.txt", "text");
  WriteFile(dir / "huge", "");
  fs::resize_file(dir / "huge", 100ull << 30);  // sparse: no disk taken
  fs::create_directory(dir / "folder");
  fs::create_symlink(fifo, dir / "to-fifo");
  fs::create_symlink(dir / "plain.txt", dir / "to-plain");
  // The kernel says it is empty, and it reads on: a file that grows while it is read.
  fs::create_symlink("/proc/self/pagemap", dir / "growing");

  const RegularFileRules readOnly;
  const RegularFileRules noLinks{.followLinks = false};
  const RegularFileRules forWriting{.write = true};
  struct Row {
    fs::path path;
    RegularFileRules rules;
    std::string ending;  // after "テストのファイル PATH"; empty: opened and read
  };
  const std::string advice = "正しいファイルを指定してください。";
  const Row rows[] = {
      {dir / "plain.txt", readOnly, ""},
      {dir / "to-plain", readOnly, ""},
      {dir / "plain.txt", forWriting, ""},
      {dir / "missing", readOnly, " が見つかりません。"},
      {dir / "missing" / "below", readOnly, " が見つかりません。"},
      {fifo, readOnly, " は通常のファイルではありません（名前付きパイプ）。" + advice},
      {fifo, forWriting, " は通常のファイルではありません（名前付きパイプ）。" + advice},
      {dir / "to-fifo", readOnly, " は通常のファイルではありません（名前付きパイプ）。" + advice},
      {"/dev/zero", readOnly, " は通常のファイルではありません（キャラクタデバイス）。" + advice},
      {dir / "folder", readOnly, " は通常のファイルではありません（フォルダー）。" + advice},
      {dir / "folder", forWriting, " は通常のファイルではありません（フォルダー）。" + advice},
      {dir / "to-plain", noLinks, " はシンボリックリンクです。" + advice},
      {dir / "huge", readOnly, " は大きすぎます（上限 1 MiB）。" + advice},
      {dir / "growing", readOnly, " は大きすぎます（上限 1 MiB）。" + advice},
      {fifo,
       {.advice = "消してください。"},
       " は通常のファイルではありません（名前付きパイプ）。消してください。"},
      {fifo, {.advice = ""}, " は通常のファイルではありません（名前付きパイプ）。"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.string() + (row.rules.write ? " (write)" : "") +
                 (row.rules.followLinks ? "" : " (no links)"));
    bool missing = false;
    const std::string problem = ProblemOf(row.path, row.rules, &missing);
    EXPECT_EQ(problem,
              row.ending.empty() ? "" : "テストのファイル " + row.path.string() + row.ending);
    EXPECT_EQ(missing, row.ending == " が見つかりません。");
  }
}

TEST(RegularFile, ReadsTheWholeFileUpToTheLimitAndHandsTheDescriptorOver) {
  TempDir dir;
  const fs::path file = dir / "exact";
  WriteFile(file, std::string(kLimit, 'x'));
  std::string problem;
  EXPECT_EQ(zlv::ReadRegularFile(file, kLimit, "テストのファイル", problem).size(), kLimit);
  EXPECT_EQ(problem, "");
  WriteFile(file, std::string(kLimit + 1, 'x'));
  EXPECT_EQ(zlv::ReadRegularFile(file, kLimit, "テストのファイル", problem), "");
  EXPECT_NE(problem.find("は大きすぎます"), std::string::npos) << problem;

  WriteFile(file, "abc");
  RegularFile opened = RegularFile::Open(file, kLimit, "テストのファイル", {.write = true});
  ASSERT_TRUE(opened.IsOpen());
  EXPECT_EQ(opened.Size(), 3u);
  const int fd = opened.Release();
  EXPECT_FALSE(opened.IsOpen());
  // Blocking again, and writable: the caller continues the file through it.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDWR);
  EXPECT_EQ(::pwrite(fd, "d", 1, 3), 1);
  ::close(fd);
  EXPECT_EQ(zlv::test::ReadFile(file), "abcd");
}

}  // namespace
