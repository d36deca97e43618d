// zelvino-cli config as a process: the [Network] values shown, one set after the same checks a
// run makes, every other line of the file kept, and nothing written while the folder is in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "common/cp932.h"
#include "common/folder_lock.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

// A settings file with CRLF line ends and three sections; the refusal and lock tests compare the
// file byte for byte with it afterwards, so any write would show.
const std::string kOriginal =
    "[Config]\r\nSave=1\r\n\r\n[Network]\r\nPortalRoot=\r\nPauseScale=50\r\n\r\n[Output]\r\nFormat="
    "csv\r\n";

TEST(CliConfig, SetsAKeyInPlaceAndShowsIt) {
  TempDir home;
  const fs::path file = home / "db/zlv.ini";
  WriteFile(file, kOriginal);
  const std::string folder = home.path().string();

  CliResult set = RunCli({"config", "--home", folder, "PortalRoot", "https://portal.example/"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  // The refused CaFile leaves no trace: the file expected below holds only the PortalRoot and
  // Retries changes.
  set = RunCli({"config", "--home", folder, "CaFile", "/証明書/ca.pem"});
  EXPECT_NE(set.exitCode, 0) << "a certificate file that is not there is refused";
  set = RunCli({"config", "--home", folder, "Retries", "5"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  // Retries was absent before, so it is appended as the last line of [Network], ahead of the blank
  // line that ends the section; PortalRoot is replaced in place, and every other line, CRLF ends
  // included, is unchanged.
  EXPECT_EQ(ReadFile(file),
            "[Config]\r\nSave=1\r\n\r\n[Network]\r\nPortalRoot=https://portal.example/\r\n"
            "PauseScale=50\r\nRetries=5\r\n\r\n[Output]\r\nFormat=csv\r\n");

  const CliResult one = RunCli({"config", "--home", folder, "PortalRoot"});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(one.out, "https://portal.example/\n");
  const CliResult all = RunCli({"config", "--home", folder});
  EXPECT_EQ(all.exitCode, 0);
  // The full listing starts with the settings file's path, then gives a KEY=value line per key.
  EXPECT_EQ(all.out.substr(0, all.out.find('\n')), file.string());
  // PostalSiteRoot and RetryMaxSeconds are not in the file, yet they are listed with empty values.
  for (const char* line : {"\nPortalRoot=https://portal.example/\n", "\nPauseScale=50\n",
                           "\nRetries=5\n", "\nPostalSiteRoot=\n", "\nRetryMaxSeconds=\n"}) {
    EXPECT_NE(all.out.find(line), std::string::npos) << line << all.out;
  }
}

TEST(CliConfig, RefusesWhatARunWouldRefuseAndLeavesTheFile) {
  TempDir home;
  const fs::path file = home / "db/zlv.ini";
  WriteFile(file, kOriginal);
  struct Row {
    std::vector<std::string> args;
    std::string errPart;  // the file and key named, for a bad value
  };
  // The last row has a valid key and value but one argument too many; its message is checked only
  // for naming that argument.
  const Row rows[] = {
      {{"PortalRoot", "http://portal.example"}, " の [Network] PortalRoot "},
      {{"PostalSiteRoot", "https://site.example/?q=1"}, " の [Network] PostalSiteRoot "},
      {{"Retries", "-1"}, " の [Network] Retries "},
      {{"Retries", "2147483647"}, " の [Network] Retries は 0 以上 10 以下"},
      {{"RetryMaxSeconds", "2147483647"}, " の [Network] RetryMaxSeconds は 0 以上 3600 以下"},
      {{"StallSeconds", "0"}, " の [Network] StallSeconds "},
      {{"MaxPageKB", "12kb"}, " の [Network] MaxPageKB "},
      {{"NoSuchKey", "1"}, " の [Network] NoSuchKey "},
      {{"PortalRoot", "https://a.example", "extra"}, "extra"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"config", "--home", home.path().string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const CliResult result = RunCli(args);
    SCOPED_TRACE(row.args[0]);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(row.errPart), std::string::npos) << result.err;
    // A leading space marks the rows for a bad key or value, whose message must also name the
    // settings file.
    if (row.errPart.front() == ' ') {
      EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
    }
    // Checked after every row, so each refusal is shown to leave the file exactly as kOriginal.
    EXPECT_EQ(ReadFile(file), kOriginal);
  }
}

TEST(CliConfig, DoesNotWriteWhileAnotherProgramHoldsTheFolder) {
  TempDir home;
  const fs::path file = home / "db/zlv.ini";
  WriteFile(file, kOriginal);
  // This test process holds the folder's lock as the window program while the child runs, so the
  // set is expected to fail with exit code 3.
  const FolderLock window(home.path(), LockHolder::kWindow);
  ASSERT_EQ(window.state(), FolderLock::State::kHeld);
  const CliResult set =
      RunCli({"config", "--home", home.path().string(), "PortalRoot", "https://portal.example"});
  EXPECT_EQ(set.exitCode, 3);
  EXPECT_EQ(ReadFile(file), kOriginal);
  // Reading takes no lock.
  EXPECT_EQ(RunCli({"config", "--home", home.path().string(), "PauseScale"}).out, "50\n");
}

// A value past the bound is refused before anything is written; a read-only settings file is
// refused with the reason; a settings file that is a link is written through to its target.
TEST(CliConfig, BoundsTheValueAndRespectsAReadOnlyOrLinkedFile) {
  TempDir home;
  const fs::path file = home / "db/zlv.ini";
  WriteFile(file, kOriginal);
  const std::string folder = home.path().string();

  // 23 bytes of prefix plus 120000 give 120023 bytes, and the message must report that size
  // against the 2048-byte limit.
  const std::string tooLong = "https://portal.example/" + std::string(120000, 'a');
  CliResult set = RunCli({"config", "--home", folder, "PortalRoot", tooLong});
  EXPECT_EQ(set.exitCode, 2);
  EXPECT_EQ(set.err, "zelvino-cli config: 設定ファイル " + file.string() +
                         " の [Network] PortalRoot の値が長すぎます（" +
                         std::to_string(tooLong.size()) +
                         " バイト、上限 2048 バイト）。2048 バイト以内の値を設定してください。\n");
  EXPECT_EQ(ReadFile(file), kOriginal);

  // Read-only for everyone; after the refusal the mode is still 0444, so the program has not
  // changed it in order to write.
  fs::permissions(file, fs::perms(0444));
  set = RunCli({"config", "--home", folder, "PortalRoot", "https://portal.example"});
  EXPECT_EQ(set.exitCode, 3);
  EXPECT_NE(set.err.find(" は読み取り専用のため、書き込みません。設定を変えるには、書き込みを許可"
                         "してください（例: chmod u+w " +
                         file.string() + "）。"),
            std::string::npos)
      << set.err;
  EXPECT_EQ(ReadFile(file), kOriginal);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));

  // The real file moves to shared.ini, writable by its owner, and a symbolic link takes its old
  // path; the set must keep the link a link, put the value into the target and leave the target's
  // mode at 0600.
  const fs::path shared = home / "shared.ini";
  fs::rename(file, shared);
  fs::permissions(shared, fs::perms(0600));
  fs::create_symlink(shared, file);
  set = RunCli({"config", "--home", folder, "PauseScale", "7"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_NE(ReadFile(shared).find("\r\nPauseScale=7\r\n"), std::string::npos);
  EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0600));
}

}  // namespace
}  // namespace zlv::test
