// zelvino-cli recover-data as a process: a broken database (cut short, overwritten with text,
// emptied) set aside for the installed one with the readable history carried over and counted;
// a sound one left alone.
#include <filesystem>
#include <functional>
#include <string>

#include "cli_fixture.h"
#include "common/folder_lock.h"
#include "fixture_db.h"
#include "store/database_recovery.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

class RecoverDataCliTest : public CliFixture {
 protected:
  // Each test starts from a database whose T00_DATA history ends in 2000 rows added after the
  // reference data, so a cut to the file's tail loses part of it.
  RecoverDataCliTest() {
    // Written last, so that the history's pages are at the end of the file.
    ExecSql(Database(),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO T00_DATA (ShopID) SELECT printf('S%04d', i) FROM n;");
  }
  fs::path Database() const { return Home() / "db" / "zlv_data.db"; }
  CliResult Recover() { return RunCli({"recover-data", "--home", Home().string()}); }
  // The files of db/ whose names mark a set-aside database.
  std::vector<fs::path> SetAside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(Database().parent_path()))
      if (entry.path().filename().string().find(".broken-") != std::string::npos)
        found.push_back(entry.path());
    return found;
  }
};

TEST_F(RecoverDataCliTest, ABrokenDatabaseIsReplacedKeepingTheReadableHistory) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> breakIt;
    bool someHistory;
  } cases[] = {
      {"cut", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 8192); }, true},
      {"text", [](const fs::path& f) { WriteFile(f, "これはデータベースではありません\n"); },
       false},
      {"empty", [](const fs::path& f) { WriteFile(f, ""); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases' set-aside files are removed so that the single file found after this case's
    // recovery is this case's own.
    for (const fs::path& old : SetAside()) fs::remove(old);
    // overwrite_existing is needed because the previous case left a recovered database in place.
    fs::copy_file(BuiltReferenceDb(), Database(), fs::copy_options::overwrite_existing);
    // The copy replaced the constructor's rows, so the 2000 history rows are added again.
    ExecSql(Database(),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO T00_DATA (ShopID) SELECT printf('S%04d', i) FROM n;");
    // Cutting 8192 bytes from the end keeps the start of the file, so some history stays readable;
    // text or an empty file leaves none.
    c.breakIt(Database());
    // Kept to check that the set-aside file is byte for byte the broken one.
    const std::string brokenBytes = ReadFile(Database());
    // Before: every command meets the broken file.
    EXPECT_EQ(RunCli({"areas", "--home", Home().string()}).exitCode, 3);

    const CliResult result = Recover();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::vector<fs::path> aside = SetAside();
    ASSERT_EQ(aside.size(), 1u) << result.err;
    EXPECT_EQ(ReadFile(aside[0]), brokenBytes);
    const std::string carried = QuerySql(Database(), "SELECT count(*) FROM T00_DATA");
    const long long rows = std::stoll(carried);
    // Only the cut case may carry rows over; text and empty files carry none.
    EXPECT_EQ(rows > 0, c.someHistory) << rows;
    // Fewer than the 2000 inserted, since the cut pages are gone.
    EXPECT_LT(rows, 2000);
    EXPECT_NE(result.err.find("読めた " + std::to_string(rows) + " 件を引き継ぎました"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(aside[0].string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("中断した取得があった場合、それは続けられません"), std::string::npos)
        << result.err;
    // After: the folder works again.
    const CliResult areas = RunCli({"areas", "--home", Home().string(), "--pref", "13"});
    EXPECT_EQ(areas.exitCode, 0) << areas.err;
    EXPECT_NE(areas.out.find("千代田区"), std::string::npos);
  }
}

TEST_F(RecoverDataCliTest, ASoundDatabaseOrAFolderInUseIsLeftAlone) {
  const std::string before = ReadFile(Database());
  CliResult result = Recover();
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_NE(result.err.find("壊れていません。何も変更していません。"), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(Database()), before);
  EXPECT_TRUE(SetAside().empty());

  // The database is emptied so that the folder lock alone is what stops the recovery.
  WriteFile(Database(), "");
  // The lock is held for the rest of the test, so recover-data finds the folder in use and exits 3
  // without setting anything aside.
  const FolderLock window(Home(), LockHolder::kWindow);
  ASSERT_EQ(window.state(), FolderLock::State::kHeld);
  result = Recover();
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.err.find("使用中"), std::string::npos) << result.err;
  EXPECT_TRUE(SetAside().empty());
  // An argument recover-data does not take is refused with exit 2.
  EXPECT_EQ(RunCli({"recover-data", "--home", Home().string(), "--from", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace zlv::test
