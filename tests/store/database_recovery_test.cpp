// A broken program-folder database told from a sound one, and set aside for the installed one
// with the readable history carried over, never overwriting a name and never changing anything
// when it cannot finish.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture_db.h"
#include "store/database_recovery.h"
#include "store/rows.h"
#include "store/store.h"
#include "temp_dir.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kHistoryRows = 3000;

// The fixture with kHistoryRows shops written (S0001 ...), the history's pages last in the file.
void WriteDatabaseWithHistory(const fs::path& file) {
  WriteFixtureDb(file);
  ExecSql(file, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kHistoryRows) +
                    ") INSERT INTO T00_DATA (ShopID) SELECT printf('S%04d', i) FROM n;");
}

void Truncate(const fs::path& file, std::uintmax_t cutBytes) {
  fs::resize_file(file, fs::file_size(file) - cutBytes);
}

class DatabaseRecoveryTest : public ::testing::Test {
 protected:
  DatabaseRecoveryTest() {
    fs::create_directories(database_.parent_path());
    WriteFixtureDb(installed_);
  }
  // Every file of db/ by name.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(database_.parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  const fs::path database_ = dir_ / "db" / "zlv_data.db";
  const fs::path installed_ = dir_ / "installed.db";
  const std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

TEST_F(DatabaseRecoveryTest, TellsABrokenDatabaseFromASoundOneAndFromOneItCannotExamine) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool broken;
    const char* reason;  // in reason when broken, else in problem; "" for a sound one
  } cases[] = {
      {"sound", [](const fs::path& f) { WriteDatabaseWithHistory(f); }, false, ""},
      {"empty", [](const fs::path& f) { WriteFile(f, ""); }, true, "0 バイト"},
      {"text", [](const fs::path& f) { WriteFile(f, std::string(5000, 'x')); }, true,
       "file is not a database"},
      {"short text", [](const fs::path& f) { WriteFile(f, "hello\n"); }, true, ""},
      {"cut",
       [](const fs::path& f) {
         WriteDatabaseWithHistory(f);
         Truncate(f, 8192);
       },
       true, "malformed"},
      {"no tables",
       [](const fs::path& f) {
         WriteFile(f, "");
         ExecSql(f, "CREATE TABLE other (x); DROP TABLE other;");
       },
       true, "表がひとつもありません"},
      {"missing", [](const fs::path&) {}, false, "見つかりません"},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, false, "フォルダー"},
      {"FIFO", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, false, "名前付きパイプ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(database_);
    c.make(database_);
    const DatabaseDamage damage = ExamineDatabase(database_);
    EXPECT_EQ(damage.broken, c.broken) << c.name;
    const std::string& text = c.broken ? damage.reason : damage.problem;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(damage.reason.empty(), !c.broken) << c.name;
    if (std::string(c.name) == "sound") {
      EXPECT_TRUE(damage.problem.empty()) << damage.problem;
    }
  }
}

// A file cut short loses the history on the pages that are gone, and nothing else: every shop
// still readable comes over once, in the order it was written, into a copy of the installed
// database; the broken file and its journal are kept under the dated name.
TEST_F(DatabaseRecoveryTest, ACutDatabaseIsSetAsideAndItsReadableHistoryCarriedOver) {
  WriteDatabaseWithHistory(database_);
  Truncate(database_, 8192);
  const std::string brokenBytes = ReadFile(database_);
  WriteFile(database_.string() + "-journal", "a journal of the broken file");

  const DatabaseRecovery recovery = RecoverDatabase(database_, installed_, now_);
  EXPECT_EQ(recovery.setAside, SetAsideName(database_, now_, 1));
  EXPECT_EQ(ReadFile(recovery.setAside), brokenBytes);
  EXPECT_EQ(ReadFile(recovery.setAside.string() + "-journal"), "a journal of the broken file");
  EXPECT_FALSE(fs::exists(database_.string() + "-journal"));
  EXPECT_GT(recovery.historyRows, kHistoryRows / 2);
  EXPECT_LT(recovery.historyRows, kHistoryRows);
  EXPECT_FALSE(recovery.interruptedRunFile);

  EXPECT_FALSE(ExamineDatabase(database_).broken);
  EXPECT_EQ(QuerySql(database_, "SELECT count(*) FROM T03_POST"),
            QuerySql(installed_, "SELECT count(*) FROM T03_POST"));
  // The readable part of a history written in order is its beginning.
  std::string expected;
  for (long long i = 1; i <= recovery.historyRows; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "S%04lld", i);
    expected += std::string(id) + "\n";
  }
  EXPECT_EQ(QuerySql(database_, "SELECT ShopID FROM T00_DATA ORDER BY ID"), expected);
  EXPECT_EQ((fs::status(database_).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string text = DescribeRecovery(recovery, installed_);
  EXPECT_NE(text.find("読めた " + std::to_string(recovery.historyRows) + " 件を引き継ぎました"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("中断した取得があった場合、それは続けられません"), std::string::npos) << text;
}

// A damaged page in the middle of the history costs at most its own rows: the walk goes on past
// it (and the ShopID index gives back what it can).
TEST_F(DatabaseRecoveryTest, ADamagedPageInTheMiddleDoesNotEndTheWalk) {
  WriteDatabaseWithHistory(database_);
  const std::string page = QuerySql(database_,
                                    "SELECT pageno FROM dbstat WHERE name = 'T00_DATA' AND "
                                    "pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 5");
  ASSERT_FALSE(page.empty());
  {
    std::string bytes = ReadFile(database_);
    const std::size_t at = (std::stoul(page) - 1) * 4096;
    bytes.replace(at, 4096, std::string(4096, '\xff'));
    WriteFile(database_, bytes);
  }
  ASSERT_TRUE(ExamineDatabase(database_).broken);
  const DatabaseRecovery recovery = RecoverDatabase(database_, installed_, now_);
  EXPECT_GT(recovery.historyRows, kHistoryRows - 400);
  EXPECT_EQ(QuerySql(database_, "SELECT max(ShopID) FROM T00_DATA"), "S3000\n");
}

TEST_F(DatabaseRecoveryTest, AnInterruptedRunsFileIsNamedAndNoNameIsOverwritten) {
  WriteDatabaseWithHistory(database_);
  RunRecord record;
  record.outFile = "/home/user/shops.csv";
  Store(database_).StartRunRecord(record);
  WriteFile(SetAsideName(database_, now_, 1), "taken");
  WriteFile(SetAsideName(database_, now_, 2), "taken too");
  Truncate(database_, 4096);
  ASSERT_TRUE(ExamineDatabase(database_).broken);

  const DatabaseRecovery recovery = RecoverDatabase(database_, installed_, now_);
  EXPECT_EQ(recovery.setAside, SetAsideName(database_, now_, 3));
  EXPECT_EQ(ReadFile(SetAsideName(database_, now_, 1)), "taken");
  EXPECT_EQ(ReadFile(SetAsideName(database_, now_, 2)), "taken too");
  ASSERT_TRUE(recovery.interruptedRunFile);
  EXPECT_EQ(*recovery.interruptedRunFile, "/home/user/shops.csv");
  EXPECT_NE(DescribeRecovery(recovery, installed_).find("出力ファイル /home/user/shops.csv は"),
            std::string::npos);
}

TEST_F(DatabaseRecoveryTest, ANameIsDatedAndNumbered) {
  const fs::path name = SetAsideName("/x/db/zlv_data.db", now_, 1).filename();
  ASSERT_EQ(name.string().size(), std::string("zlv_data.db.broken-20261214-153000").size());
  EXPECT_EQ(name.string().rfind("zlv_data.db.broken-", 0), 0u) << name;
  EXPECT_EQ(name.string()[27], '-') << name;
  EXPECT_EQ(SetAsideName("/x/db/zlv_data.db", now_, 2).filename(), name.string() + "-2");
}

// Without a source to start from, or when the database is the installed file itself, nothing
// is moved and no scratch file is left.
TEST_F(DatabaseRecoveryTest, WithoutAnInstalledDatabaseNothingChanges) {
  WriteFile(database_, "hello\n");
  for (const fs::path& installed : {dir_ / "missing.db", dir_.path(), database_}) {
    EXPECT_THROW(RecoverDatabase(database_, installed, now_), StoreError) << installed;
    EXPECT_EQ(Names(), std::vector<std::string>{"zlv_data.db"}) << installed;
    EXPECT_EQ(ReadFile(database_), "hello\n");
  }
}

}  // namespace
}  // namespace zlv::test
