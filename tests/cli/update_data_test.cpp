// zelvino-cli update-data as a process: the reference rows replaced from a newer database with
// the history kept, the counts it reports, and the refusals that leave the folder as it was.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "cli_fixture.h"
#include "common/folder_lock.h"
#include "fixture_db.h"
#include "store/reference_update.h"
#include "store/rows.h"
#include "store/store.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from a folder whose database holds two history rows and from a changed copy of
// the built reference database next to the folder, so an update has something to replace and
// something to keep.
class UpdateDataCliTest : public CliFixture {
 protected:
  // The seeded rows S1 and S2 must survive every update. Newer() differs from the built data by
  // one renamed city, one added city and one added postal row, and by its version. The version is
  // read after seeding and before any update, for ExpectUnchanged and the version messages.
  UpdateDataCliTest() {
    ExecSql(Database(), "INSERT INTO T00_DATA (ShopID) VALUES ('S1'), ('S2');");
    fs::copy_file(BuiltReferenceDb(), Newer());
    // 秋田市 renamed, one town added to 秋田県 with a postal code of its own.
    ExecSql(Newer(),
            "UPDATE T02_CITY SET CityName = '新秋田市' WHERE AreaKey = 5 AND CityKey = 1;"
            "INSERT INTO T02_CITY VALUES (5, 99, '新町');"
            "INSERT INTO T03_POST (AreaKey, CityKey, PostNum) VALUES (5, 99, '0199999');"
            "PRAGMA user_version = 999999;");
    versionBefore_ = ReadDataVersion(Database());
  }
  fs::path Database() const { return Home() / "db" / "zlv_data.db"; }
  fs::path Newer() const { return Home().parent_path() / "newer.db"; }
  // Extra options such as --allow-older go after --from.
  CliResult Update(const fs::path& from, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"update-data", "--home", Home().string(), "--from",
                                     from.string()};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
  // The same, killed when it has not ended within the given time: a source that hangs the
  // update fails the test instead of holding it (exit code -1).
  CliResult UpdateWithin(const fs::path& from, std::chrono::seconds limit) {
    // The watchdog waits on `done` with a predicate, so a notify that comes before the wait begins
    // is not lost. The wait only times out, and the process is only killed, when Wait has not
    // returned within `limit`.
    CliProcess process({"update-data", "--home", Home().string(), "--from", from.string()});
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!ended.wait_for(lock, limit, [&] { return done; })) process.Signal(SIGKILL);
    });
    // `done` is set under the mutex after the process has ended, and notify_one wakes the watchdog
    // so join returns at once rather than after the full limit.
    CliResult result = process.Wait();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    ended.notify_one();
    watchdog.join();
    return result;
  }
  // Akita's city names in CityKey order, one per line; comparing these strings catches both a
  // rename and an added city.
  std::string AkitaCities(const fs::path& db) const {
    return QuerySql(db, "SELECT CityName FROM T02_CITY WHERE AreaKey = 5 ORDER BY CityKey");
  }
  // Newer() differs from the folder in both the version and the Akita cities, so a partial update
  // fails at least one of these checks.
  void ExpectUnchanged() {
    EXPECT_EQ(ReadDataVersion(Database()), versionBefore_);
    EXPECT_EQ(AkitaCities(Database()), AkitaCities(BuiltReferenceDb()));
  }
  int versionBefore_ = 0;
};

TEST_F(UpdateDataCliTest, ReplacesTheReferenceRowsKeepsTheHistoryAndSaysWhatChanged) {
  const CliResult result = Update(Newer());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadDataVersion(Database()), 999999);
  EXPECT_EQ(AkitaCities(Database()), AkitaCities(Newer()));
  EXPECT_EQ(QuerySql(Database(), "SELECT count(*) FROM T03_POST WHERE PostNum = '0199999'"), "1\n");
  EXPECT_EQ(QuerySql(Database(), "SELECT ShopID FROM T00_DATA ORDER BY ID"), "S1\nS2\n");
  EXPECT_NE(result.err.find("rebuild-postal で作り直した郵便番号テーブルも置き換わります"),
            std::string::npos)
      << result.err;
  // QuerySql gives the count with a trailing newline, which stoi stops at. For 40 cities the
  // report must read "40 → 41", with one city added (新町) and one changed (the rename of 秋田市).
  const std::string cities = QuerySql(BuiltReferenceDb(), "SELECT count(*) FROM T02_CITY");
  const int cityCount = std::stoi(cities);
  EXPECT_NE(result.err.find("市区町村 (T02_CITY): " + std::to_string(cityCount) + " → " +
                            std::to_string(cityCount + 1) + " 件（追加 1、削除 0、変更 1）"),
            std::string::npos)
      << result.err;
  // The postal table's line: one row added (0199999), none removed.
  EXPECT_NE(result.err.find("（追加 1、削除 0）"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("データ版 " + std::to_string(versionBefore_) + " → 999999"),
            std::string::npos)
      << result.err;

  // A second update from the same source changes nothing and still exits 0.
  const CliResult again = Update(Newer());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("すでに最新です"), std::string::npos) << again.err;
}

TEST_F(UpdateDataCliTest, AFolderInUseIsLeftAlone) {
  // The lock is held by this test process as the window holder, and the CLI must not take the
  // folder from it.
  const FolderLock window(Home(), LockHolder::kWindow);
  ASSERT_EQ(window.state(), FolderLock::State::kHeld);
  const CliResult result = Update(Newer());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("使用中"), std::string::npos) << result.err;
  ExpectUnchanged();
}

TEST_F(UpdateDataCliTest, ARecordedRunIsResumedOrDroppedFirst) {
  // An unfinished run record in the store blocks the update, and the message points to dropping
  // that run.
  Store(Database()).StartRunRecord(RunRecord{});
  const CliResult result = Update(Newer());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("zelvino-cli run --discard"), std::string::npos) << result.err;
  ExpectUnchanged();
}

TEST_F(UpdateDataCliTest, ASourceThatIsNoReferenceDatabaseIsRefused) {
  WriteFile(Home().parent_path() / "text.db", "plain text\n");
  // Covers a missing path, a directory, the folder's own database and a file that is not SQLite.
  // Each must exit 3 and name the path.
  for (const fs::path& from : {Home().parent_path() / "missing.db", Home(), Database(),
                               Home().parent_path() / "text.db"}) {
    const CliResult result = Update(from);
    EXPECT_EQ(result.exitCode, 3) << from;
    EXPECT_NE(result.err.find(from.string()), std::string::npos) << result.err;
    ExpectUnchanged();
  }
  // A misspelled option (--form) is a usage error, exit 2, before any source is read.
  EXPECT_EQ(RunCli({"update-data", "--home", Home().string(), "--form", "x"}).exitCode, 2);
}

TEST_F(UpdateDataCliTest, AnOlderVersionIsRefusedUnlessAllowed) {
  const fs::path older = Home().parent_path() / "older.db";
  fs::copy_file(BuiltReferenceDb(), older);
  // The older source has version 200 and no Tokyo postal rows. Taking it would visibly empty
  // AreaKey 13, so the refused case can check that those rows are still there.
  ExecSql(older, "DELETE FROM T03_POST WHERE AreaKey = 13; PRAGMA user_version = 200;");
  const CliResult refused = Update(older);
  EXPECT_EQ(refused.exitCode, 3) << refused.err;
  EXPECT_NE(refused.err.find("データ版 200 は、このフォルダのデータ版 " +
                             std::to_string(versionBefore_) + " より古いため取り込みません"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--allow-older を付けて"), std::string::npos) << refused.err;
  ExpectUnchanged();
  EXPECT_EQ(QuerySql(Database(), "SELECT count(*) FROM T03_POST WHERE AreaKey = 13"),
            QuerySql(BuiltReferenceDb(), "SELECT count(*) FROM T03_POST WHERE AreaKey = 13"));

  // With --allow-older the same source is taken: the version drops to 200, the Tokyo rows go, and
  // the history rows stay.
  const CliResult taken = Update(older, {"--allow-older"});
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_NE(taken.err.find("古いデータ版に戻しました"), std::string::npos) << taken.err;
  EXPECT_EQ(ReadDataVersion(Database()), 200);
  EXPECT_EQ(QuerySql(Database(), "SELECT count(*) FROM T03_POST WHERE AreaKey = 13"), "0\n");
  EXPECT_EQ(QuerySql(Database(), "SELECT ShopID FROM T00_DATA ORDER BY ID"), "S1\nS2\n");
}

// What the update must never take, each refused within seconds, naming what is wrong: rows with
// empty places, a recursive view standing in for the postal table (which never ends when read),
// and a FIFO (which an open for reading waits on forever).
TEST_F(UpdateDataCliTest, AnUnsoundSourceIsRefusedQuicklyAndChangesNothing) {
  const fs::path nulls = Home().parent_path() / "nulls.db";
  fs::copy_file(Newer(), nulls);
  ExecSql(nulls, "UPDATE T03_POST SET PostNum = NULL WHERE AreaKey = 13;");
  const fs::path view = Home().parent_path() / "view.db";
  fs::copy_file(Newer(), view);
  ExecSql(view,
          "DROP TABLE T03_POST; CREATE VIEW T03_POST AS WITH RECURSIVE r(ID, AreaKey, CityKey, "
          "PostNum, AddressCheck) AS (SELECT 1, 13, 1, '1000000', 0 UNION ALL SELECT ID + 1, 13, "
          "1, '1000000', 0 FROM r) SELECT * FROM r;");
  const fs::path fifo = Home().parent_path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // QuerySql returns the ID with a trailing newline, which is cut before the ID goes into the
  // expected message.
  const std::string firstTokyoId =
      QuerySql(nulls, "SELECT min(ID) FROM T03_POST WHERE AreaKey = 13");
  const struct {
    fs::path from;
    std::string expected;
  } cases[] = {
      {nulls, "表 T03_POST に正しくない行があります（ID " +
                  firstTokyoId.substr(0, firstTokyoId.size() - 1) +
                  "、AreaKey 13、CityKey 1、PostNum NULL、AddressCheck 0）: PostNum が 7 桁の数字"
                  "ではありません"},
      {view, "ビュー（T03_POST）があります"},
      {fifo, "通常のファイルではありません（名前付きパイプ）"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // Each source gets 30 seconds. A source that hangs is killed by the watchdog and then fails
    // both the timing check and the exit-code check, instead of holding the test.
    const CliResult result = UpdateWithin(c.from, std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.from;
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.from.string()), std::string::npos) << result.err;
    // Every refusal must end by saying that nothing was changed, and the folder is then checked to
    // be as it was.
    EXPECT_NE(result.err.find("。何も変更していません。"), std::string::npos) << result.err;
    ExpectUnchanged();
  }
}

}  // namespace
}  // namespace zlv::test
