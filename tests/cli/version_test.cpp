// zelvino-cli --version and --help: stdout only, exit 0.
#include <gtest/gtest.h>

#include "cli_process.h"

namespace zlv::test {
namespace {

// ZLV_VERSION comes from the build; stdout must be exactly the name, the version and one newline,
// with stderr empty.
TEST(CliVersion, PrintsTheProjectVersion) {
  const CliResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("zelvino-cli ") + ZLV_VERSION + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliVersion, HelpListsEveryCommandForm) {
  const CliResult r = RunCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  // Each form must start a line indented by two spaces; the last must also end its line.
  for (const char* line : {"\n  zelvino-cli run [--home DIR]", "\n  zelvino-cli rebuild-postal ",
                           "\n  zelvino-cli areas ", "\n  zelvino-cli --version | --help\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace zlv::test
