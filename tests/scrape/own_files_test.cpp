/*
 * Checks OwnFileProblem, which returns a message when an output path would land on one of the
 * program's own files under its home folder, and an empty string when the path is accepted. The
 * cases cover fixed names, an executable, a symlink and a path through "..".
 */
#include "scrape/own_files.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

TEST(OwnFilesTest, TheProgramsFilesAreRefusedAnyOtherNameIsNot) {
  test::TempDir home;
  test::WriteFile(home / "db" / "zlv.ini", "");
  test::WriteFile(home / "zelvino", "");
  // Giving the owner execute permission is what makes this file count as a program; notes.txt
  // lacks it and is accepted.
  fs::permissions(home / "zelvino", fs::perms::owner_all);
  test::WriteFile(home / "notes.txt", "");
  fs::create_directories(home / "out");
  // This link points at the settings file, so the check has to follow the link rather than judge
  // link.csv by its name.
  fs::create_symlink(home / "db" / "zlv.ini", home / "out" / "link.csv");
  struct Case {
    fs::path out;
    bool refused;
  };
  const Case cases[] = {
      {home / "db" / "zlv_data.db", true},
      {home / "db" / "zlv_data.db-journal", true},
      {home / "db" / "zlv.ini", true},
      {home / "db" / "zlv.lock", true},
      {home / "db" / "tmp.dat", true},
      {home / "tmp.dat", true},
      {home / "err.txt", true},
      {home / "zelvino", true},                     // a program of the folder
      {home / "out" / "link.csv", true},            // a link to the settings
      {home / "out" / ".." / "db" / "zlv.ini", true},
      {home / "out.csv", false},
      {home / "db" / "out.csv", false},
      {home / "notes.txt", false},                  // not a program
      {home / "out" / "zlv.ini", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!OwnFileProblem(home.path(), c.out).empty(), c.refused) << c.out;
  }
  // The refusal message names the file that is being protected.
  EXPECT_NE(OwnFileProblem(home.path(), home / "db" / "zlv.ini").find("zlv.ini"),
            std::string::npos);
}

}  // namespace
}  // namespace zlv
