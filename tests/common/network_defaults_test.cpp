#include "common/network_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/cp932.h"
#include "common/settings.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::test::ReadFile;
using zlv::test::TempDir;
using zlv::test::WriteFile;

const std::vector<std::string> kKeys = {
    "PortalRoot",        "PostalLookupRoot", "PostalSiteRoot",  "CaFile",
    "PauseScale",        "StallSeconds",     "RequestSeconds",  "MaxPageKB",
    "MaxFailuresInARow", "Retries",          "RetryMaxSeconds", "MaxServerWaitMinutes"};

std::vector<std::string> Lines(const std::string& bytes, const std::string& eol) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find(eol, start)) != std::string::npos; start = end + eol.size()) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "the last line has its line end";
  return lines;
}

ino_t Inode(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return status.st_ino;
}

// A fresh file gets [Network] with every key, each after a Japanese comment in code page 932;
// what it says reads back as the defaults, and a second start leaves the file alone.
TEST(NetworkDefaults, AFreshFileGetsEveryKeyWithACommentOnce) {
  TempDir home;
  fs::create_directories(home / "db");
  const fs::path file = zlv::SettingsPath(home.path());
  ASSERT_TRUE(zlv::AddMissingNetworkKeys(home.path()));

  const std::string bytes = ReadFile(file);
  const std::vector<std::string> lines = Lines(bytes, "\r\n");
  ASSERT_EQ(lines.size(), 1 + 2 * kKeys.size());
  EXPECT_EQ(lines[0], "[Network]");
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const std::string& comment = lines[1 + 2 * i];
    ASSERT_FALSE(comment.empty());
    EXPECT_EQ(comment.front(), ';');
    // CP932 bytes that are Japanese text: the round trip through UTF-8 gives them back, and
    // they are not plain ASCII.
    EXPECT_EQ(zlv::cp932::FromUtf8(zlv::cp932::ToUtf8(comment)), comment);
    EXPECT_NE(zlv::cp932::ToUtf8(comment), comment) << kKeys[i];
    EXPECT_EQ(lines[2 + 2 * i].substr(0, kKeys[i].size() + 1), kKeys[i] + "=");
  }
  const zlv::NetworkSettingsResult loaded = zlv::LoadNetworkSettings(home.path());
  EXPECT_EQ(loaded.error, "");
  const zlv::NetworkSettings defaults;
  EXPECT_EQ(loaded.settings.portalRoot, "");
  EXPECT_EQ(loaded.settings.pauseScale, defaults.pauseScale);
  EXPECT_EQ(loaded.settings.retryMaxSeconds, defaults.retryMaxSeconds);
  EXPECT_EQ(zlv::FindIniValue(bytes, "Network", "MaxPageKB"), "4096");

  const ino_t before = Inode(file);
  ASSERT_TRUE(zlv::AddMissingNetworkKeys(home.path()));
  EXPECT_EQ(ReadFile(file), bytes);
  EXPECT_EQ(Inode(file), before) << "a file holding every key is not written again";
}

// Only the missing keys are added, at the end of [Network]; the user's values, comments, other
// sections and LF line ends stay byte for byte, and the user's comment holding a key is not
// taken for the key.
TEST(NetworkDefaults, OnlyMissingKeysAreAddedAndEverythingElseStays) {
  TempDir home;
  fs::create_directories(home / "db");
  const fs::path file = zlv::SettingsPath(home.path());
  const std::string head =
      "[Config]\nSave=1\n\n[Network]\n; old: PortalRoot=http://old.example\n"
      "PortalRoot=https://portal.example\nRetries=\n";
  const std::string tail = "\n[Output]\nFormat=csv\n";
  WriteFile(file, head + tail);
  ASSERT_TRUE(zlv::AddMissingNetworkKeys(home.path()));

  const std::string bytes = ReadFile(file);
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  ASSERT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  const std::vector<std::string> added =
      Lines(bytes.substr(head.size(), bytes.size() - head.size() - tail.size()), "\n");
  std::vector<std::string> addedKeys;
  for (size_t i = 0; i < added.size(); i += 2) {
    EXPECT_EQ(added[i].front(), ';');
    addedKeys.push_back(added[i + 1].substr(0, added[i + 1].find('=')));
  }
  std::vector<std::string> expected;
  for (const std::string& key : kKeys) {
    if (key != "PortalRoot" && key != "Retries") expected.push_back(key);
  }
  EXPECT_EQ(addedKeys, expected);
  const zlv::NetworkSettingsResult loaded = zlv::LoadNetworkSettings(home.path());
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.settings.portalRoot, "https://portal.example");
}

// A refused file is not written over.
TEST(NetworkDefaults, ARefusedFileStaysAsItIs) {
  TempDir home;
  fs::create_directories(home / "db" / "zlv.ini");
  EXPECT_FALSE(zlv::AddMissingNetworkKeys(home.path()));
  EXPECT_TRUE(fs::is_directory(home / "db" / "zlv.ini"));
}

}  // namespace
