/*
 * Checks how a path the user gives is turned into an absolute target, an identity and, when it
 * cannot be used, a problem message that begins with the role word. Existing files get the same
 * identity however they are spelled. A name not made yet is identified by its resolved folder and
 * its last component. Anything that is not a regular file, or that lies behind a missing folder or
 * a link loop, is refused with a message. IdentityOfDescriptor ties a descriptor opened after a
 * check back to the identity the check found by name.
 */
#include "common/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "temp_dir.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// The word every problem message begins with, as the expected texts below show.
constexpr std::string_view kRole = "出力ファイル";

// Runs in folder and goes back where it was, so that relative paths can be tried.
class InFolder {
 public:
  // This changes the working folder of the whole process until the destructor puts the old one
  // back.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST(FileIdentityTest, EverySpellingOfOneFileHasOneIdentity) {
  // One file under seven more spellings: a hard link, an absolute link, a relative link, a chain
  // of two links and a linked folder.
  TempDir home;
  WriteFile(home / "data" / "list.csv", "x");
  fs::create_directories(home / "other");
  fs::create_hard_link(home / "data" / "list.csv", home / "other" / "hard.csv");
  fs::create_symlink(home / "data" / "list.csv", home / "other" / "absolute.csv");
  fs::create_symlink("../data/list.csv", home / "other" / "relative.csv");
  fs::create_symlink("relative.csv", home / "other" / "chain.csv");
  fs::create_directory_symlink(home / "data", home / "linked");

  const UserFileTarget original = ResolveUserFile(home / "data" / "list.csv", kRole);
  ASSERT_TRUE(original.problem.empty()) << original.problem;
  ASSERT_TRUE(original.exists);
  // An existing file's identity carries no name. Only a name not made yet gets one, as the next
  // test shows.
  EXPECT_TRUE(original.identity.name.empty());
  EXPECT_EQ(IdentityOf(home / "data" / "list.csv"), original.identity);

  // From here until the end of the test, relative spellings resolve under home.
  InFolder inHome(home.path());
  // Every link is followed to the real file, which is the target expected for each spelling but
  // the hard link.
  const fs::path real = fs::canonical(home / "data" / "list.csv");
  for (const fs::path& spelling :
       {home / "other" / "hard.csv", home / "other" / "absolute.csv",
        home / "other" / "relative.csv", home / "other" / "chain.csv", home / "linked" / "list.csv",
        home / "other" / ".." / "data" / "list.csv", fs::path("other/../linked/./list.csv"),
        fs::path("other/chain.csv")}) {
    SCOPED_TRACE(spelling.string());
    const UserFileTarget chosen = ResolveUserFile(spelling, kRole);
    EXPECT_TRUE(chosen.problem.empty()) << chosen.problem;
    EXPECT_TRUE(chosen.exists);
    EXPECT_EQ(chosen.identity, original.identity);
    EXPECT_EQ(IdentityOf(spelling), original.identity);
    EXPECT_TRUE(chosen.target.is_absolute());
    // A hard link is a name of its own: a rename lands there, not on the other name.
    EXPECT_EQ(chosen.target, spelling.filename() == "hard.csv"
                                 ? fs::canonical(home / "other") / "hard.csv"
                                 : real);
  }
}

// A name not made yet is its folder and its last component: the same through a linked folder
// or a link pointing at it, and no longer once the file is there.
TEST(FileIdentityTest, ANewNameIsItsFolderAndItsName) {
  // "../dest" is relative to out. twice.csv is a link to a dangling link, so resolving must follow
  // two links to a file that does not exist.
  TempDir home;
  fs::create_directories(home / "dest");
  fs::create_directories(home / "out");
  fs::create_directory_symlink("../dest", home / "out" / "folder");
  fs::create_symlink("../dest/new.csv", home / "out" / "dangling.csv");
  fs::create_symlink("dangling.csv", home / "out" / "twice.csv");

  const UserFileTarget direct = ResolveUserFile(home / "dest" / "new.csv", kRole);
  ASSERT_TRUE(direct.problem.empty()) << direct.problem;
  EXPECT_FALSE(direct.exists);
  EXPECT_EQ(direct.identity.name, "new.csv");
  for (const fs::path& spelling : {home / "out" / "folder" / "new.csv",
                                   home / "out" / "dangling.csv", home / "out" / "twice.csv"}) {
    SCOPED_TRACE(spelling.string());
    const UserFileTarget chosen = ResolveUserFile(spelling, kRole);
    EXPECT_TRUE(chosen.problem.empty()) << chosen.problem;
    EXPECT_FALSE(chosen.exists);
    // Links are followed even when the last one leads nowhere, and the target is the canonical
    // folder plus the name.
    EXPECT_EQ(chosen.target, fs::canonical(home / "dest") / "new.csv");
    EXPECT_EQ(chosen.identity, direct.identity);
    EXPECT_EQ(IdentityOf(spelling), direct.identity);
  }
  // Resolving neither creates the file nor touches the dangling link.
  EXPECT_FALSE(fs::exists(home / "dest" / "new.csv"));
  EXPECT_TRUE(fs::is_symlink(home / "out" / "dangling.csv"));

  // Once the file exists, its identity is the file's own and no longer folder plus name. An
  // identity saved while the name was new then stops matching.
  WriteFile(home / "dest" / "new.csv", "");
  const UserFileTarget made = ResolveUserFile(home / "out" / "dangling.csv", kRole);
  EXPECT_TRUE(made.exists);
  EXPECT_NE(made.identity, direct.identity);
  EXPECT_EQ(IdentityOf(home / "out" / "folder" / "new.csv"), made.identity);
}

// Anything but a regular file, reached directly or through a link, is refused by its kind, and
// stays where it is.
TEST(FileIdentityTest, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
  TempDir home;
  ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);
  fs::create_symlink(home / "pipe", home / "pipe-link.csv");
  fs::create_directories(home / "folder.csv");
  fs::create_directory_symlink(home / "folder.csv", home / "folder-link.csv");
  fs::create_symlink("/dev/null", home / "null-link.csv");
  // A bound Unix socket leaves a socket file at its path.
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (home / "socket").string();
  // sun_path has a fixed size, so a longer temporary path is refused here instead of being cut
  // short.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Reads as "pipe:[N]", which names no file: the kernel still reaches the pipe.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // This /proc entry is a link to an anonymous pipe.
  const fs::path procPipe = "/proc/self/fd/" + std::to_string(pipeEnds[1]);

  const struct {
    fs::path path;
    std::string kind;
  } cases[] = {
      {home / "pipe", "名前付きパイプ"},
      {home / "pipe-link.csv", "名前付きパイプ"},
      {home / "folder.csv", "フォルダー"},
      {home / "folder-link.csv", "フォルダー"},
      {home / "folder.csv" / ".", "フォルダー"},
      {"/dev/null", "キャラクタデバイス"},
      {home / "null-link.csv", "キャラクタデバイス"},
      {home / "socket", "ソケット"},
      {procPipe, "名前付きパイプ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const UserFileTarget chosen = ResolveUserFile(c.path, kRole);
    // The path is quoted as given, not resolved, and the kind found appears in the parentheses.
    EXPECT_EQ(chosen.problem, "出力ファイル " + c.path.string() +
                                  " は通常のファイルではありません（" + c.kind +
                                  "）。別の名前を指定してください。");
    EXPECT_FALSE(chosen.exists);
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ::close(listening);
  struct stat status {};
  // lstat checks the name itself, so this shows the FIFO was not replaced or followed away.
  ASSERT_EQ(::lstat((home / "pipe").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_TRUE(fs::is_symlink(home / "pipe-link.csv"));
  EXPECT_TRUE(fs::is_directory(home / "folder.csv"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_symlink(home / "null-link.csv"));
  EXPECT_TRUE(fs::is_socket(home / "socket"));
}

TEST(FileIdentityTest, AWayThatDoesNotLeadToAFolderIsRefused) {
  TempDir home;
  WriteFile(home / "notes.txt", "kept");
  fs::create_symlink(home / "gone" / "list.csv", home / "to-missing-folder.csv");
  const struct {
    fs::path path;
    std::string problem;
  } cases[] = {
      {home / "missing" / "list.csv", "出力ファイル " + (home / "missing" / "list.csv").string() +
                                          " のフォルダー " + (home / "missing").string() +
                                          " がありません。"},
      {home / "missing" / "deeper" / "list.csv",
       "出力ファイル " + (home / "missing" / "deeper" / "list.csv").string() + " のフォルダー " +
           (home / "missing").string() + " がありません。"},
      {home / "to-missing-folder.csv", "出力ファイル " + (home / "to-missing-folder.csv").string() +
                                           " のフォルダー " + (home / "gone").string() +
                                           " がありません。"},
      {home / "notes.txt" / "list.csv",
       "出力ファイル " + (home / "notes.txt" / "list.csv").string() + " の途中の " +
           (home / "notes.txt").string() + " はフォルダーではありません（通常のファイル）。"},
      {"", "出力ファイルの名前が指定されていません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // An empty path gets its own message, which quotes no path.
    const UserFileTarget chosen = ResolveUserFile(c.path, kRole);
    EXPECT_EQ(chosen.problem, c.problem);
    // IdentityOf has no identity to give for any of these.
    EXPECT_EQ(IdentityOf(c.path), std::nullopt);
  }
  // No folder is made on the way, and the file in the middle is not touched.
  EXPECT_FALSE(fs::exists(home / "missing"));
  EXPECT_FALSE(fs::exists(home / "gone"));
  EXPECT_EQ(test::ReadFile(home / "notes.txt"), "kept");
}

// Forty links are followed, as the kernel follows them; one more, or a loop, is refused.
TEST(FileIdentityTest, ALinkLoopOrTooLongAChainIsRefused) {
  // a.csv and b.csv point at each other, and self.csv points at itself. link1 points at list.csv
  // and each later link at the one before, so linkN takes N hops to reach the file.
  TempDir home;
  WriteFile(home / "list.csv", "");
  fs::create_symlink("b.csv", home / "a.csv");
  fs::create_symlink("a.csv", home / "b.csv");
  fs::create_symlink("self.csv", home / "self.csv");
  fs::path next = home / "list.csv";
  for (int i = 1; i <= 41; ++i) {
    const fs::path link = home / ("link" + std::to_string(i) + ".csv");
    // Only the file name is stored, so every link is relative to home.
    fs::create_symlink(next.filename(), link);
    next = link;
  }
  const struct {
    fs::path path;
    bool refused;
  } cases[] = {
      {home / "a.csv", true},
      {home / "self.csv", true},
      {home / "link40.csv", false},
      {home / "link41.csv", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const UserFileTarget chosen = ResolveUserFile(c.path, kRole);
    EXPECT_EQ(!chosen.problem.empty(), c.refused) << chosen.problem;
    if (c.refused) {
      // Both a loop and a chain that is too long are reported with the loop word and the path as
      // given.
      EXPECT_NE(chosen.problem.find("循環"), std::string::npos) << chosen.problem;
      EXPECT_NE(chosen.problem.find(c.path.string()), std::string::npos) << chosen.problem;
    }
  }
}

// What a check found by name is what the descriptor opened afterwards holds, and a file put in
// its place is not.
TEST(FileIdentityTest, AnOpenFileHasTheIdentityOfItsName) {
  TempDir home;
  WriteFile(home / "list.csv", "first");
  const int fd = ::open((home / "list.csv").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The identity read from the open descriptor matches the one found by name, both directly and
  // through ResolveUserFile.
  EXPECT_EQ(IdentityOfDescriptor(fd), IdentityOf(home / "list.csv"));
  EXPECT_EQ(IdentityOfDescriptor(fd), ResolveUserFile(home / "list.csv", kRole).identity);
  WriteFile(home / "replacement.csv", "second");
  // The rename puts a new file under the name, while fd still holds the old one, so the identities
  // now differ.
  fs::rename(home / "replacement.csv", home / "list.csv");
  EXPECT_NE(IdentityOfDescriptor(fd), IdentityOf(home / "list.csv"));
  ::close(fd);
}

}  // namespace
}  // namespace zlv
