#include "output/own_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "temp_dir.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

TEST(OwnFilesTest, TheProgramsFilesAreRefusedAnyOtherNameIsNot) {
  test::TempDir home;
  test::WriteFile(home / "db" / "zlv.ini", "");
  test::WriteFile(home / "db" / "zlv_data.db", "database");
  test::WriteFile(home / "zelvino", "");
  fs::permissions(home / "zelvino", fs::perms::owner_all);
  test::WriteFile(home / "notes.txt", "");
  fs::create_directories(home / "out");
  fs::create_symlink(home / "db" / "zlv.ini", home / "out" / "link.csv");
  // Outside the folder, yet the database: by a second name, and by a link to that.
  test::TempDir away;
  fs::create_hard_link(home / "db" / "zlv_data.db", away / "copy.csv");
  fs::create_symlink(away / "copy.csv", away / "link.csv");
  fs::create_hard_link(home / "zelvino", away / "program.csv");
  fs::create_directory_symlink(home / "db", away / "db-link");
  struct Case {
    fs::path out;
    bool refused;
  };
  const Case cases[] = {
      {home / "db" / "zlv_data.db", true},
      {home / "db" / "zlv_data.db-journal", true},  // not made yet: by folder and name
      {home / "db" / "zlv.ini", true},
      {home / "db" / "zlv.lock", true},
      {home / "db" / "tmp.dat", true},
      {home / "db" / "tmp.dat.part", true},
      {home / "tmp.dat", true},
      {home / "err.txt", true},
      {home / "zelvino", true},           // a program of the folder
      {home / "out" / "link.csv", true},  // a link to the settings
      {home / "out" / ".." / "db" / "zlv.ini", true},
      {away / "copy.csv", true},
      {away / "link.csv", true},
      {away / "program.csv", true},
      {away / "db-link" / "zlv_data.db-wal", true},
      {fs::read_symlink("/proc/self/exe"), true},  // the running program, wherever it is
      {home / "out.csv", false},
      {home / "db" / "out.csv", false},
      {home / "notes.txt", false},  // not a program
      {home / "out" / "zlv.ini", false},
      {away / "zlv_data.db", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.string());
    const std::string problem = OwnFileProblem(home.path(), c.out);
    EXPECT_EQ(!problem.empty(), c.refused) << problem;
    if (c.refused) {
      EXPECT_NE(problem.find("はこのプログラムが使うファイルのため指定できません。"),
                std::string::npos)
          << problem;
    }
  }
  EXPECT_EQ(test::ReadFile(home / "db" / "zlv_data.db"), "database");
  EXPECT_EQ(
      OwnFileProblem(home.path(), home / "db" / "zlv.ini"),
      "出力ファイル " + (fs::canonical(home / "db") / "zlv.ini").string() +
          " はこのプログラムが使うファイルのため指定できません。別の名前を指定してください。");
}

// The role names the file in the message, and a path that cannot be a file at all says so
// rather than being taken for an allowed one.
TEST(OwnFilesTest, TheMessageNamesTheRoleAndAnUnusablePathKeepsItsOwnReason) {
  test::TempDir home;
  test::WriteFile(home / "db" / "zlv.ini", "");
  const ProgramFolder folder(home.path());
  const std::string report = "内訳のファイル";
  EXPECT_EQ(OwnFileProblem(folder, ResolveUserFile(home / "db" / "zlv.ini", report), report)
                .rfind(report + " ", 0),
            0u);
  EXPECT_EQ(OwnFileProblem(folder, ResolveUserFile(home / "report.txt", report), report), "");
  EXPECT_EQ(OwnFileProblem(home.path(), "/dev/null"),
            ResolveUserFile("/dev/null", "出力ファイル").problem);
  EXPECT_NE(OwnFileProblem(home.path(), "/dev/null"), "");
}

// After opening, the descriptor is asked again: a name that led elsewhere at the check but to
// the database at the open is still refused.
TEST(OwnFilesTest, AnOpenFileIsCheckedByWhatItIs) {
  test::TempDir home;
  test::WriteFile(home / "db" / "zlv_data.db", "database");
  test::WriteFile(home / "list.csv", "");
  const ProgramFolder folder(home.path());
  ASSERT_EQ(
      OwnFileProblem(folder, ResolveUserFile(home / "list.csv", "出力ファイル"), "出力ファイル"),
      "");
  fs::remove(home / "list.csv");
  fs::create_hard_link(home / "db" / "zlv_data.db", home / "list.csv");
  const int swapped = ::open((home / "list.csv").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(swapped, 0);
  EXPECT_TRUE(IsOwnFile(folder, *IdentityOfDescriptor(swapped)));
  ::close(swapped);
  const int other = ::open((home / "db").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(IsOwnFile(folder, *IdentityOfDescriptor(other)));
  ::close(other);
}

}  // namespace
}  // namespace zlv
