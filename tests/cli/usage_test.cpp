// What zelvino-cli refuses before a run starts: bad usage (2) and what it cannot start (3).
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "common/folder_lock.h"
#include "locking_process.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

// CliUsage adds nothing to CliFixture; it only gives these tests a suite name of their own.
class CliUsage : public CliFixture {};

// Each case runs the executable as its own process. To pass, it must exit with 2, show the whole
// expected message as the first stderr line, print nothing on stdout and leave OutFile uncreated.
TEST_F(CliUsage, BadUsageNamesTheArgumentAndExitsTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line on stderr, whole
  };
  // out and home are taken once from the fixture, so every case naming --out or --home points at
  // the same paths that the final OutFile check looks at.
  const std::string out = OutFile().string();
  const std::string home = Home().string();
  // The order of a case's arguments matters to its message. 'stray --frobnicate' names the stray
  // argument, not the later unknown option. '--frob=1' names only '--frob', and '+1' is refused as
  // out of range. Giving neither --all-genres nor --genres gets the same one-of-the-two message as
  // giving both.
  const Case cases[] = {
      {{}, "zelvino-cli: コマンドが指定されていません"},
      {{"frobnicate"}, "zelvino-cli: 不明なコマンド 'frobnicate' です"},
      {{"run"},
       "zelvino-cli run: 配達地域の指定がありません: '--prefs K[,K...]' または '--pref K "
       "--cities NAME[,NAME...]'"},
      {{"run", "--prefs", "0", "--all-genres", "--out", out},
       "zelvino-cli run: オプション '--prefs': '0' は 1 から 47 までの数ではありません"},
      {{"run", "--prefs", "13,", "--all-genres", "--out", out},
       "zelvino-cli run: オプション '--prefs' に空の項目があります: '13,'"},
      {{"run", "--prefs", "13", "--genres", "48", "--out", out},
       "zelvino-cli run: オプション '--genres': '48' は 0 から 47 までの数ではありません"},
      {{"run", "--prefs", "13", "--genres", "x", "--out", out},
       "zelvino-cli run: オプション '--genres': 'x' というジャンルはありません（一覧は zelvino-cli "
       "genres）"},
      {{"run", "--prefs", "13", "--genres", "洋", "--out", out},
       "zelvino-cli run: オプション '--genres': '洋' というジャンルはありません。近いもの: "
       "洋食（一覧は zelvino-cli genres）"},
      {{"run", "--pref", "京都", "--cities", "北区", "--all-genres", "--out", out},
       "zelvino-cli run: オプション '--pref': '京都' という都道府県はありません。近いもの: 東京都 "
       "京都府（一覧は zelvino-cli areas）"},
      {{"genres", "--all"}, "zelvino-cli genres: 余分な引数 '--all' があります"},
      {{"run", "--prefs", "13", "--genres", "+1", "--out", out},
       "zelvino-cli run: オプション '--genres': '+1' は 0 から 47 までの数ではありません"},
      {{"run", "--prefs", "13", "--all-genres", "--genres", "1", "--out", out},
       "zelvino-cli run: '--all-genres' と '--genres I[,I...]' "
       "のどちらか一方だけを指定してください"},
      {{"run", "--prefs", "13", "--out", out},
       "zelvino-cli run: '--all-genres' と '--genres I[,I...]' "
       "のどちらか一方だけを指定してください"},
      {{"run", "--prefs", "13", "--pref", "13", "--cities", "千代田区", "--all-genres", "--out",
        out},
       "zelvino-cli run: オプション '--prefs' は '--pref'/'--cities' と一緒に指定できません"},
      {{"run", "--cities", "千代田区", "--all-genres", "--out", out},
       "zelvino-cli run: オプション '--cities' には '--pref K' が必要です"},
      {{"run", "--prefs", "13", "--all-genres"},
       "zelvino-cli run: '--out FILE' の指定がありません"},
      {{"run", "--prefs", "13", "--all-genres", "--out="},
       "zelvino-cli run: オプション '--out' にはファイル名が必要です"},
      {{"run", "--prefs", "13", "--all-genres", "--out", out, "--frobnicate"},
       "zelvino-cli run: 不明なオプション '--frobnicate' です"},
      {{"run", "--prefs", "13", "--all-genres", "--out", out, "--frob=1"},
       "zelvino-cli run: 不明なオプション '--frob' です"},
      {{"run", "stray", "--frobnicate"}, "zelvino-cli run: 余分な引数 'stray' があります"},
      {{"run", "--prefs", "13", "--prefs=14", "--all-genres", "--out", out},
       "zelvino-cli run: オプション '--prefs' が二度指定されています"},
      {{"run", "--prefs", "13", "--all-genres=", "--out", out},
       "zelvino-cli run: オプション '--all-genres' は値を取りません"},
      {{"run", "--prefs", "13", "--all-genres", "--out"},
       "zelvino-cli run: オプション '--out' には値が必要です"},
      {{"run", "--home", home, "--pref", "13", "--cities", "横浜市", "--all-genres", "--out", out},
       "zelvino-cli run: オプション '--cities': '横浜市' は 東京都 の市区町村ではありません"
       "（zelvino-cli areas --pref 13 で一覧を表示できます）"},
      {{"areas", "--pref", "48"},
       "zelvino-cli areas: オプション '--pref': '48' は 1 から 47 までの数ではありません"},
      {{"areas", "--all"}, "zelvino-cli areas: 不明なオプション '--all' です"},
      {{"rebuild-postal", "--supplement=1"},
       "zelvino-cli rebuild-postal: オプション '--supplement' は値を取りません"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // shown joins the arguments, each followed by a space, so a failed expectation names its case;
    // the empty case shows as an empty string.
    for (const std::string& a : c.args) shown += a + " ";
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << shown;
    // When stderr has no newline, find returns npos and substr(0, npos) keeps all of stderr, so a
    // message without a trailing newline is still compared whole.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message) << shown;
    EXPECT_EQ(r.out, "") << shown;
    // Checked for every case, including those that never name --out: no usage failure may create
    // the output file.
    EXPECT_FALSE(fs::exists(OutFile())) << shown;
  }
}

// StartSim is not called here, so arguments that pass the usage check still end with 3 rather than
// 2, and the message must name PortalRoot.
TEST_F(CliUsage, WithoutAPortalTheRunDoesNotStart) {
  const CliResult r = Run({"--prefs", "13", "--all-genres"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("PortalRoot"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(OutFile()));
}

// The parent folder does not exist, so the file cannot be created. The run must exit with 3 and
// name the path, and an empty request log shows that it stopped before anything was sent.
TEST_F(CliUsage, AnOutputFileThatCannotBeCreatedStopsBeforeAnyRequest) {
  StartSim();
  const std::string out = (Home() / "no-such-folder" / "out.csv").string();
  const CliResult r =
      RunCli({"run", "--home", Home().string(), "--prefs", "13", "--all-genres", "--out", out});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

// /dev/null exists but is not a regular file. The refusal must name it, it must still exist
// afterwards, and no request may have been sent.
TEST_F(CliUsage, AnOutputNameThatIsNotAFileIsNeverRemoved) {
  StartSim();
  const CliResult r = RunCli(
      {"run", "--home", Home().string(), "--prefs", "13", "--all-genres", "--out", "/dev/null"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("/dev/null"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists("/dev/null"));
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

// The program's own files are never the output: each is refused before anything is touched,
// also when reached through a link or a detour in the path.
TEST_F(CliUsage, TheProgramsOwnFilesAreNeverTheOutput) {
  StartSim();
  // The database and settings bytes are saved now, so the checks at the end can show that no
  // attempt wrote through to them.
  const std::string database = ReadFile(Home() / "db" / "zlv_data.db");
  const std::string settings = ReadFile(Home() / "db" / "zlv.ini");
  // link.csv looks like an ordinary output name, so refusing it takes following the link rather
  // than comparing names.
  fs::create_symlink(Home() / "db" / "zlv.ini", Home() / "link.csv");
  // The list covers the database by its plain path, the settings through a db/../db detour, the
  // link, tmp.dat, and err.txt, which does not exist yet. Every attempt also passes
  // --keep-history.
  for (const fs::path& out :
       {Home() / "db" / "zlv_data.db", Home() / "db" / ".." / "db" / "zlv.ini", Home() / "link.csv",
        Home() / "db" / "tmp.dat", Home() / "err.txt"}) {
    SCOPED_TRACE(out.string());
    const CliResult r = RunCli({"run", "--home", Home().string(), "--prefs", "13", "--all-genres",
                                "--keep-history", "--out", out.string()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("このプログラムが使うファイルのため指定できません"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(ReadFile(Home() / "db" / "zlv_data.db"), database);
  EXPECT_EQ(ReadFile(Home() / "db" / "zlv.ini"), settings);
  // err.txt must still be absent, so its refusal has to come before the file is created.
  EXPECT_FALSE(fs::exists(Home() / "err.txt"));
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

// While another program works on the folder (here a window), a run or a rebuild does not start.
TEST_F(CliUsage, AFolderInUseByAnotherProgramIsAFailureToStart) {
  StartSim();
  // The lock is held in this process as a window for the whole test; the ASSERT stops early if it
  // is not held, since the exit-3 checks would then show nothing.
  const FolderLock window(Home(), LockHolder::kWindow);
  ASSERT_EQ(window.state(), FolderLock::State::kHeld);
  // Both a run and rebuild-postal --supplement must stop at the lock with exit 3, and the message
  // must name the holder as a window with its PID.
  for (const std::vector<std::string>& args :
       {RunArgs({"--prefs", "13", "--all-genres"}),
        std::vector<std::string>{"rebuild-postal", "--home", Home().string(), "--supplement"}}) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("は別のプログラム（ウィンドウ、PID "), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(OutFile()));
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

// Another local user holding a folder open to others (a shared --home folder) is named as such,
// with what to do; run and config both stop before any change.
TEST_F(CliUsage, AFolderLockedByAnotherUserIsNamedAsSuch) {
  // Skipped unless CanBecomeAnotherUser is true.
  if (!CanBecomeAnotherUser()) GTEST_SKIP() << "needs root to become another user";
  StartSim();
  // Setting mode 0755 on the parent, Home and db lets another user's process reach the db folder.
  for (const fs::path& folder : {Home().parent_path(), Home(), Home() / "db"})
    fs::permissions(folder, fs::perms(0755));
  const std::string settings = ReadFile(Home() / "db" / "zlv.ini");
  // A separate process running as kNobody holds the db folder; the ASSERT makes sure the lock is
  // in place before the commands run.
  const LockingProcess holder(Home() / "db", kNobody);
  ASSERT_TRUE(holder.Locked());
  // The expected text hardcodes uid 65534 and the holder's PID, so it relies on kNobody running as
  // that uid.
  const std::string named = "プログラムフォルダ " + Home().string() +
                            " は別のユーザー（uid 65534）のプログラム（PID " +
                            std::to_string(holder.pid()) +
                            "）が使用中です。その処理が終わってから実行するか、--home DIR で"
                            "自分だけのプログラムフォルダを指定してください。";
  for (const std::vector<std::string>& args :
       {RunArgs({"--prefs", "13", "--all-genres"}),
        std::vector<std::string>{"config", "--home", Home().string(), "Retries", "1"}}) {
    SCOPED_TRACE(args.front());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(OutFile()));
  // The config attempt must leave zlv.ini byte for byte as it was.
  EXPECT_EQ(ReadFile(Home() / "db" / "zlv.ini"), settings);
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

// Without HOME (and without XDG_DATA_HOME) an installed program has no data folder: the message
// says so and what to do, not that the executable's folder has no database.
TEST_F(CliUsage, WithoutHomeTheMessageSaysHomeIsMissing) {
  // A copy of the executable in a new bin folder runs with no db folder beside it.
  const fs::path bin = Home().parent_path() / "bin";
  fs::create_directories(bin);
  const fs::path cli = bin / "zelvino-cli";
  fs::copy_file(CliExecutable(), cli);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"areas"},
        std::vector<std::string>{"run", "--out", OutFile().string(), "--prefs", "13",
                                 "--all-genres"}}) {
    SCOPED_TRACE(args.front());
    // HOME and XDG_DATA_HOME are passed as the variables the process runs without.
    const CliResult r = RunCliAt(cli, args, {"HOME", "XDG_DATA_HOME"});
    EXPECT_EQ(r.exitCode, 3);
    // All of stderr is compared, trailing newline included, so no other line may appear.
    EXPECT_EQ(r.err, "zelvino-cli " + args.front() +
                         ": 環境変数 HOME が設定されていないため、データフォルダー"
                         "（~/.local/share/zelvino）の場所を決められません。HOME を設定するか、"
                         "--home DIR でプログラムフォルダを指定してください。\n");
  }
  // The failure must not create a db folder beside the copied executable.
  EXPECT_FALSE(fs::exists(bin / "db"));
}

// A settings file over 1 MiB is refused before it is read, even one whose settings are right:
// nothing starts and nothing is sent.
TEST_F(CliUsage, ASettingsFileTooLargeToReadIsAFailureToStart) {
  StartSim();
  const fs::path ini = Home() / "db" / "zlv.ini";
  std::string settings = ReadFile(ini);
  while (settings.size() <= 1024 * 1024) settings += "; " + std::string(60, '-') + "\r\n";
  WriteFile(ini, settings);
  const std::string refusal = "設定ファイル " + ini.string() +
                              " は大きすぎます（上限 1 MiB）。このファイルを直すか消してください"
                              "（消すと既定の設定に戻ります）。";
  const struct {
    std::vector<std::string> args;
    std::string command;
  } cases[] = {
      {RunArgs({"--prefs", "13", "--all-genres"}), "run"},
      {{"rebuild-postal", "--home", Home().string(), "--supplement"}, "rebuild-postal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 3);
    // The whole stderr must be the command prefix, the refusal and one newline.
    EXPECT_EQ(r.err, "zelvino-cli " + c.command + ": " + refusal + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(OutFile()));
  // Refusing the file must leave it as written, padding included.
  EXPECT_TRUE(ReadFile(ini) == settings);
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

TEST_F(CliUsage, AMissingDatabaseIsAFailureToStart) {
  // An empty TempDir used as --home has no zlv_data.db, so the run exits with 3 and must name that
  // file.
  const TempDir empty;
  const CliResult r = RunCli({"run", "--home", empty.path().string(), "--prefs", "13",
                              "--all-genres", "--out", OutFile().string()});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("zlv_data.db"), std::string::npos) << r.err;
}

TEST_F(CliUsage, AreasListsPrefecturesWithKeysAndTheCitiesOfOne) {
  const CliResult prefectures = RunCli({"areas", "--home", Home().string()});
  EXPECT_EQ(prefectures.exitCode, 0);
  // rfind(x, 0) == 0 holds only when out begins with x, so the list must start with prefecture 1.
  EXPECT_EQ(prefectures.out.rfind("1\t北海道\n", 0), 0u);
  EXPECT_NE(prefectures.out.find("\n13\t東京都\n"), std::string::npos);
  // The size minus the position of '47\t沖縄県\n' equals that line's length only when the output ends
  // with it.
  EXPECT_EQ(prefectures.out.size() - prefectures.out.find("47\t沖縄県\n"),
            std::string("47\t沖縄県\n").size());
  const CliResult cities = RunCli({"areas", "--home", Home().string(), "--pref", "13"});
  EXPECT_EQ(cities.exitCode, 0);
  // The Tokyo list must start with 千代田区 and then 中央区; on failure the first 80 bytes are shown.
  EXPECT_EQ(cities.out.rfind("千代田区\n中央区\n", 0), 0u) << cities.out.substr(0, 80);
  const CliResult byName = RunCli({"areas", "--home", Home().string(), "--pref", "東京都"});
  // Giving the prefecture by name must print exactly what key 13 printed.
  EXPECT_EQ(byName.out, cities.out);
}

// The genres with the numbers --genres takes; names stand for their numbers.
TEST_F(CliUsage, GenresAreListedAndTakenByName) {
  const CliResult genres = RunCli({"genres"});
  EXPECT_EQ(genres.exitCode, 0);
  // The list must start with genre 0 and then genre 1.
  EXPECT_EQ(genres.out.rfind("0\tレストラン\n1\tカレーライス\n", 0), 0u);
  // 48 newlines means one line for each genre from 0 to 47.
  EXPECT_EQ(std::count(genres.out.begin(), genres.out.end(), '\n'), 48);
  EXPECT_NE(genres.out.find("\n13\t洋食\n"), std::string::npos);
  // Names pass the usage check: the run then stops for the missing portal (3), not usage (2).
  const CliResult named = Run({"--prefs", "東京都,大阪府", "--genres", "洋食,20,中華"});
  EXPECT_EQ(named.exitCode, 3) << named.err;
  EXPECT_NE(named.err.find("PortalRoot"), std::string::npos) << named.err;
}

}  // namespace
}  // namespace zlv::test
