/*
 * Tests for the private-folder helpers. MakePrivateFolders makes each missing level of a path with
 * mode 0700 and leaves the modes of existing levels alone. TightenFolder narrows a folder of the
 * user's own to 0700 and otherwise returns a reason. PrivateFolderProblem and MakePrivateFolder
 * return an empty string only for a real folder of this user's with no rights for others; for
 * anything else they return a reason that names the path. Cases that need a folder of another
 * owner run only when CanBecomeAnotherUser allows the chown.
 */
#include "common/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "locking_process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::test::TempDir;

// lstat reports a link itself, not its target. The mask keeps the permission, setuid, setgid and
// sticky bits, so a private folder reads as 0700 without its type bits.
mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The umask of a default account would leave every new folder 0755.
class WideUmask {
 public:
  // umask returns the mask it replaces, and the destructor puts that mask back. With 022 a plain
  // mkdir of 0777 gives 0755, so a 0700 result shows the code set the mode itself.
  WideUmask() : old_(::umask(022)) {}
  ~WideUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateFolder, EveryFolderMadeIsTheUsersAloneAndTheOnesThereAreLeft) {
  const WideUmask umask;
  TempDir dir;
  fs::create_directory(dir / "there");
  fs::permissions(dir / "there", fs::perms(0755));
  // A falsy result means success; a, b and db are all made below the existing folder.
  ASSERT_FALSE(zlv::MakePrivateFolders(dir / "there" / "a" / "b" / "db"));
  EXPECT_EQ(ModeOf(dir / "there"), 0755u);
  for (const fs::path& made : {dir / "there/a", dir / "there/a/b", dir / "there/a/b/db"})
    EXPECT_EQ(ModeOf(made), 0700u) << made;
  EXPECT_FALSE(zlv::MakePrivateFolders(dir / "there" / "a"));  // there already: fine

  zlv::test::WriteFile(dir / "file", "x");
  // A level that is a regular file cannot hold a folder, so a failure is reported.
  EXPECT_TRUE(zlv::MakePrivateFolders(dir / "file" / "db"));
}

TEST(PrivateFolder, AWiderFolderOfTheUsersIsTightened) {
  TempDir dir;
  // 0700 is included because a folder that is already tight must also give an empty reason.
  for (const mode_t mode : {0755u, 0777u, 0750u, 0700u}) {
    SCOPED_TRACE(mode);
    const fs::path folder = dir / std::to_string(mode);
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    EXPECT_EQ(zlv::TightenFolder(folder), "");
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
  EXPECT_NE(zlv::TightenFolder(dir / "missing"), "");
}

// The runtime folder and the raise socket's private folder are used only when they are a real
// folder of this user's with no rights for anyone else; whatever another user made at the name
// first is refused.
TEST(PrivateFolder, OnlyARealFolderOfTheUsersAloneServes) {
  const struct {
    const char* what;
    std::function<void(const fs::path& place, const fs::path& dir)> make;
    const char* problem;  // part of the reason; nullptr: it serves
    bool needsRoot;
  } cases[] = {
      {"a private folder",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms(0700));
       },
       nullptr, false},
      {"missing", [](const fs::path&, const fs::path&) {}, "No such file", false},
      {"open to others",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms(0755));
       },
       "ほかのユーザーにも権限があります（0755）", false},
      {"a link to a private folder",
       [](const fs::path& p, const fs::path& dir) {
         fs::create_directory(dir / "real");
         fs::permissions(dir / "real", fs::perms(0700));
         fs::create_directory_symlink(dir / "real", p);
       },
       "シンボリックリンクです", false},
      {"a file", [](const fs::path& p, const fs::path&) { zlv::test::WriteFile(p, "x"); },
       "フォルダーではありません（通常のファイル）", false},
      {"another user's",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms(0700));
         ASSERT_EQ(::chown(p.c_str(), zlv::test::kNobody, zlv::test::kNobody), 0);
       },
       "所有者が別のユーザー（uid 65534）です", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !zlv::test::CanBecomeAnotherUser()) continue;
    TempDir dir;
    const fs::path place = dir / "place";
    c.make(place, dir.path());
    // Each case is judged first without making anything, then with MakePrivateFolder. This order
    // matters for the missing case, which only the second pass creates.
    for (const bool make : {false, true}) {
      const std::string problem =
          make ? zlv::MakePrivateFolder(place) : zlv::PrivateFolderProblem(place);
      if (!c.problem) {
        EXPECT_EQ(problem, "");
      } else if (make && std::string(c.what) == "missing") {
        EXPECT_EQ(problem, "");  // made, the user's alone
        EXPECT_EQ(ModeOf(place), 0700u);
      } else {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_NE(problem.find(place.string()), std::string::npos) << problem;
      }
    }
  }
}

// A folder of another user's is not taken over: its rights stay, and the reason is given.
TEST(PrivateFolder, AnotherUsersFolderIsNotTightened) {
  if (!zlv::test::CanBecomeAnotherUser())
    GTEST_SKIP() << "needs root to make another user's folder";
  TempDir dir;
  const fs::path folder = dir / "theirs";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));
  ASSERT_EQ(::chown(folder.c_str(), zlv::test::kNobody, zlv::test::kNobody), 0);
  EXPECT_NE(zlv::TightenFolder(folder).find("所有者が別のユーザー（uid 65534）"),
            std::string::npos);
  // The refusal leaves the other user's mode as it was.
  EXPECT_EQ(ModeOf(folder), 0755u);
}

}  // namespace
