// The program-folder rule shared by the window and zelvino-cli, on a fake installed tree:
// root/usr/bin (the executable's folder), root/usr/share/zelvino/zlv_data.db (the shipped copy),
// a home and an XDG data folder. The files are stand-in bytes: the rule never opens them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "store/program_folder.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

const std::string kShipped = "shipped database, newer";
const std::string kUserCopy = "user's copy with its history";
const std::string kExeCopy = "database beside the executable";

// A fresh tree for each case.
struct FakeInstall {
  FakeInstall() {
    fs::create_directories(ExeFolder());
    fs::create_directories(HomeDir());
  }
  fs::path ExeFolder() const { return dir / "root/usr/bin"; }
  fs::path Shipped() const { return dir / "root/usr/share/zelvino/zlv_data.db"; }
  fs::path HomeDir() const { return dir / "home"; }
  fs::path Xdg() const { return dir / "xdg"; }
  fs::path Elsewhere() const { return dir / "elsewhere"; }

  void Ship() const {
    WriteFile(Shipped(), kShipped);
    // Installed read-only here, so that the copy must be made writable for the history.
    fs::permissions(Shipped(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  ProgramFolderSearch Search(const std::string& xdg) const {
    return {std::nullopt, ExeFolder(), xdg, HomeDir().string()};
  }

  TempDir dir;
};

TEST(ProgramFolder, PicksTheFirstFolderThatServes) {
  enum Place { kGiven, kExe, kXdgUser, kHomeUser };
  struct Case {
    const char* name;
    bool given;      // --home
    bool exeHasDb;   // db/zlv_data.db beside the executable
    bool shipped;    // ../share/zelvino/zlv_data.db
    bool userHasDb;  // a copy in the user's folder from an earlier start
    bool xdgSet;     // XDG_DATA_HOME absolute; else unset
    Place expected;
    const char* userDb;  // the user's database afterwards (nullptr: no user folder at all)
  };
  const Case cases[] = {
      {"--home wins over everything", true, true, true, false, true, kGiven, nullptr},
      {"the build tree or a portable copy", false, true, true, false, true, kExe, nullptr},
      {"first start seeds the user's folder", false, false, true, false, true, kXdgUser,
       kShipped.c_str()},
      {"~/.local/share without XDG_DATA_HOME", false, false, true, false, false, kHomeUser,
       kShipped.c_str()},
      {"the user's copy is kept, never replaced", false, false, true, true, true, kXdgUser,
       kUserCopy.c_str()},
      {"the user's copy serves without a shipped one", false, false, false, true, true, kXdgUser,
       kUserCopy.c_str()},
      {"nothing found: as before, the executable's folder", false, false, false, false, true, kExe,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeInstall fresh;
    if (c.exeHasDb) WriteFile(fresh.ExeFolder() / "db" / "zlv_data.db", kExeCopy);
    if (c.shipped) fresh.Ship();
    const fs::path user =
        c.xdgSet ? fresh.Xdg() / "zelvino" : fresh.HomeDir() / ".local/share/zelvino";
    if (c.userHasDb) {
      WriteFile(user / "db" / "zlv_data.db", kUserCopy);
      if (c.shipped) {
        fs::last_write_time(fresh.Shipped(), fs::last_write_time(user / "db" / "zlv_data.db") +
                                                 std::chrono::hours(1));
      }
    }
    ProgramFolderSearch search = fresh.Search(c.xdgSet ? fresh.Xdg().string() : "");
    if (c.given) search.home = fresh.Elsewhere();

    const ProgramFolderChoice choice = ChooseProgramFolder(search);

    const fs::path expected[] = {fresh.Elsewhere(), fresh.ExeFolder(), fresh.Xdg() / "zelvino",
                                 fresh.HomeDir() / ".local/share/zelvino"};
    EXPECT_EQ(choice.folder, expected[c.expected]);
    EXPECT_EQ(choice.problem, "");
    if (!c.userDb) {
      EXPECT_FALSE(fs::exists(user));
      EXPECT_FALSE(fs::exists(fresh.HomeDir() / ".local"));
      continue;
    }
    EXPECT_EQ(ReadFile(user / "db" / "zlv_data.db"), c.userDb);
    // Nothing else is left in db/ (no part-copy), and the database takes writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(user / "db"), fs::directory_iterator()), 1);
    const fs::perms perms = fs::status(user / "db" / "zlv_data.db").permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
    if (c.shipped) {
      EXPECT_EQ(ReadFile(fresh.Shipped()), kShipped);
    }
  }
}

// A relative XDG_DATA_HOME is not a place; neither is a missing HOME.
TEST(ProgramFolder, UserFolderFromTheEnvironment) {
  const FakeInstall t;
  EXPECT_EQ(UserDataFolder(t.Search(t.Xdg().string())), t.Xdg() / "zelvino");
  EXPECT_EQ(UserDataFolder(t.Search("relative/share")), t.HomeDir() / ".local/share/zelvino");
  EXPECT_EQ(UserDataFolder({std::nullopt, t.ExeFolder(), "", ""}), fs::path());
  EXPECT_EQ(UserDataFolder({std::nullopt, t.ExeFolder(), "", "relative"}), fs::path());
}

// Without a HOME there is no user folder: nothing is created, and the problem says that HOME is
// missing, not that the executable's folder has no database.
TEST(ProgramFolder, AMissingHomeIsNamed) {
  const FakeInstall t;
  t.Ship();
  const struct {
    const char* home;
    const char* xdg;
    const char* why;
  } cases[] = {
      {"", "", "環境変数 HOME が設定されていないため"},
      {"", "relative/share", "環境変数 HOME が設定されていないため"},
      {"relative", "", "環境変数 HOME（relative）が絶対パスではないため"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home) + "|" + c.xdg);
    const ProgramFolderChoice choice =
        ChooseProgramFolder({std::nullopt, t.ExeFolder(), c.xdg, c.home});
    EXPECT_EQ(choice.folder, t.ExeFolder());
    EXPECT_TRUE(choice.homeMissing);
    EXPECT_EQ(choice.problem, std::string(c.why) +
                                  "、データフォルダー（~/.local/share/zelvino）の場所を決められま"
                                  "せん。");
    EXPECT_FALSE(fs::exists(t.ExeFolder() / "db"));
  }
  // A portable folder needs no HOME.
  WriteFile(t.ExeFolder() / "db" / "zlv_data.db", kExeCopy);
  const ProgramFolderChoice portable = ChooseProgramFolder({std::nullopt, t.ExeFolder(), "", ""});
  EXPECT_EQ(portable.problem, "");
  EXPECT_FALSE(portable.homeMissing);
}

fs::perms ModeOf(const fs::path& folder) {
  return fs::status(folder).permissions() & fs::perms::mask;
}

// The user's data folder and its db/ are the user's alone, made so or, when an earlier start made
// them with the umask's rights, made so now; a --home or portable folder is left as it is.
TEST(ProgramFolder, TheUsersDataFolderIsTheUsersAlone) {
  const mode_t umask = ::umask(022);
  const FakeInstall t;
  t.Ship();
  const fs::path user = t.HomeDir() / ".local/share/zelvino";
  ASSERT_EQ(ChooseProgramFolder(t.Search("")).folder, user);
  EXPECT_EQ(ModeOf(t.HomeDir()), fs::perms(0755));  // there before: not the program's
  for (const fs::path& made :
       {t.HomeDir() / ".local", t.HomeDir() / ".local/share", user, user / "db"})
    EXPECT_EQ(ModeOf(made), fs::perms(0700)) << made;

  for (const fs::path& folder : {user, user / "db"}) fs::permissions(folder, fs::perms(0755));
  const ProgramFolderChoice again = ChooseProgramFolder(t.Search(""));
  EXPECT_EQ(again.folder, user);
  EXPECT_EQ(again.notice, "");
  EXPECT_EQ(ModeOf(user), fs::perms(0700));
  EXPECT_EQ(ModeOf(user / "db"), fs::perms(0700));

  // A folder the user chose is the user's arrangement.
  WriteFile(t.Elsewhere() / "db" / "zlv_data.db", kUserCopy);
  WriteFile(t.ExeFolder() / "db" / "zlv_data.db", kExeCopy);
  for (const fs::path& folder : {t.Elsewhere(), t.Elsewhere() / "db", t.ExeFolder() / "db"})
    fs::permissions(folder, fs::perms(0755));
  ProgramFolderSearch given = t.Search("");
  given.home = t.Elsewhere();
  EXPECT_EQ(ChooseProgramFolder(given).folder, t.Elsewhere());
  EXPECT_EQ(ChooseProgramFolder(t.Search("")).folder, t.ExeFolder());
  for (const fs::path& folder : {t.Elsewhere(), t.Elsewhere() / "db", t.ExeFolder() / "db"})
    EXPECT_EQ(ModeOf(folder), fs::perms(0755)) << folder;
  ::umask(umask);
}

TEST(ProgramFolder, ASeedThatFailsIsExplainedAndChangesNothing) {
  const FakeInstall t;
  t.Ship();
  WriteFile(t.Xdg() / "zelvino", "a file where the folder should be");
  const ProgramFolderChoice choice = ChooseProgramFolder(t.Search(t.Xdg().string()));
  EXPECT_EQ(choice.folder, t.ExeFolder());
  EXPECT_NE(choice.problem.find("データフォルダー " + (t.Xdg() / "zelvino").string() +
                                " を用意できません"),
            std::string::npos)
      << choice.problem;
  EXPECT_NE(choice.problem.find(t.Shipped().string()), std::string::npos) << choice.problem;
  EXPECT_EQ(ReadFile(t.Xdg() / "zelvino"), "a file where the folder should be");
}

TEST(ShippedDatabase, LiesBesideTheProgramUnderShare) {
  EXPECT_EQ(ShippedDatabasePath("/usr/bin"), fs::path("/usr/share/zelvino/zlv_data.db"));
  EXPECT_EQ(ShippedDatabasePath("/tmp/root/usr/bin"),
            fs::path("/tmp/root/usr/share/zelvino/zlv_data.db"));
}

}  // namespace
}  // namespace zlv::test
