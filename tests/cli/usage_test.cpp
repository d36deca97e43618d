// What zelvino-cli refuses before a run starts: bad usage (2) and what it cannot start (3).
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace zlv::test {
namespace {

namespace fs = std::filesystem;

class CliUsage : public CliFixture {};

TEST_F(CliUsage, BadUsageNamesTheArgumentAndExitsTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const std::string out = OutFile().string();
  const std::string home = Home().string();
  const Case cases[] = {
      {{}, "missing command"},
      {{"frobnicate"}, "frobnicate"},
      {{"run"}, "--prefs"},
      {{"run", "--prefs", "0", "--all-genres", "--out", out}, "'0'"},
      {{"run", "--prefs", "13,", "--all-genres", "--out", out}, "--prefs"},
      {{"run", "--prefs", "13", "--genres", "48", "--out", out}, "'48'"},
      {{"run", "--prefs", "13", "--genres", "x", "--out", out}, "'x'"},
      {{"run", "--prefs", "13", "--all-genres", "--genres", "1", "--out", out}, "--all-genres"},
      {{"run", "--prefs", "13", "--out", out}, "--genres"},
      {{"run", "--prefs", "13", "--pref", "13", "--cities", "千代田区", "--all-genres", "--out",
        out},
       "--pref"},
      {{"run", "--cities", "千代田区", "--all-genres", "--out", out}, "--pref K"},
      {{"run", "--prefs", "13", "--all-genres"}, "--out"},
      {{"run", "--prefs", "13", "--all-genres", "--out", out, "--frobnicate"}, "--frobnicate"},
      {{"run", "--prefs", "13", "--prefs", "14", "--all-genres", "--out", out}, "twice"},
      {{"run", "--prefs", "13", "--all-genres", "--out"}, "--out"},
      {{"run", "--home", home, "--pref", "13", "--cities", "横浜市", "--all-genres", "--out", out},
       "横浜市"},
      {{"areas", "--pref", "48"}, "'48'"},
      {{"areas", "--all"}, "--all"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_FALSE(fs::exists(OutFile())) << shown;
  }
}

TEST_F(CliUsage, WithoutAPortalTheRunDoesNotStart) {
  const CliResult r = Run({"--prefs", "13", "--all-genres"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("PortalRoot"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(OutFile()));
}

TEST_F(CliUsage, AnOutputFileThatCannotBeCreatedStopsBeforeAnyRequest) {
  StartSim();
  const std::string out = (Home() / "no-such-folder" / "out.csv").string();
  const CliResult r =
      RunCli({"run", "--home", Home().string(), "--prefs", "13", "--all-genres", "--out", out});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

TEST_F(CliUsage, AnOutputNameThatIsNotAFileIsNeverRemoved) {
  StartSim();
  const CliResult r = RunCli(
      {"run", "--home", Home().string(), "--prefs", "13", "--all-genres", "--out", "/dev/null"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("/dev/null"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists("/dev/null"));
  EXPECT_TRUE(ReadRequestLog(Sim().logFile()).empty());
}

TEST_F(CliUsage, AMissingDatabaseIsAFailureToStart) {
  const TempDir empty;
  const CliResult r = RunCli({"run", "--home", empty.path().string(), "--prefs", "13",
                              "--all-genres", "--out", OutFile().string()});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("zlv_data.db"), std::string::npos) << r.err;
}

TEST_F(CliUsage, AreasListsPrefecturesWithKeysAndTheCitiesOfOne) {
  const CliResult prefectures = RunCli({"areas", "--home", Home().string()});
  EXPECT_EQ(prefectures.exitCode, 0);
  EXPECT_EQ(prefectures.out.rfind("1\t北海道\n", 0), 0u);
  EXPECT_NE(prefectures.out.find("\n13\t東京都\n"), std::string::npos);
  EXPECT_EQ(prefectures.out.size() - prefectures.out.find("47\t沖縄県\n"),
            std::string("47\t沖縄県\n").size());
  const CliResult cities = RunCli({"areas", "--home", Home().string(), "--pref", "13"});
  EXPECT_EQ(cities.exitCode, 0);
  EXPECT_EQ(cities.out.rfind("千代田区\n中央区\n", 0), 0u) << cities.out.substr(0, 80);
}

}  // namespace
}  // namespace zlv::test
