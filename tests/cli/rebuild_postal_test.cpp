// zelvino-cli rebuild-postal as a process: the supplement against the simulator, the summary
// line, and the refusals.
#include "cli_fixture.h"

namespace zlv::test {
namespace {

class RebuildPostalCliTest : public CliFixture {};

TEST_F(RebuildPostalCliTest, SupplementPrintsItsSummaryAndExitsZero) {
  StartSim();
  const CliResult result = RunCli({"rebuild-postal", "--home", Home().string(), "--supplement"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.empty());
  EXPECT_NE(result.err.find("終了: 6 entries done, "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("0 cities listed in err.txt"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Home() / "err.txt"));
}

TEST_F(RebuildPostalCliTest, RefusesWithoutThePostalSiteOrTheDatabase) {
  // No [Network] at all: nothing to ask.
  CliResult result = RunCli({"rebuild-postal", "--home", Home().string()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("PostalSiteRoot"), std::string::npos) << result.err;

  std::filesystem::remove(Home() / "db" / "zlv_data.db");
  result = RunCli({"rebuild-postal", "--home", Home().string(), "--supplement"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("database not found"), std::string::npos) << result.err;

  result = RunCli({"rebuild-postal", "--home", Home().string(), "--everything"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("--everything"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zlv::test
