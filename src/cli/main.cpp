// zelvino-cli: the headless front end of the run (and of the reference lists).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/program_folder.h"

namespace {

// One subcommand: the name typed after the program name, and the function given the arguments that
// follow it.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

// Matched by exact name; a name not listed reaches the unknown-command error at the end of main.
constexpr Command kCommands[] = {
    {"run", zlv::cli::RunCommand},
    {"rebuild-postal", zlv::cli::RebuildPostalCommand},
    {"areas", zlv::cli::AreasCommand},
    {"config", zlv::cli::ConfigCommand},
    {"genres", zlv::cli::GenresCommand},
    {"update-data", zlv::cli::UpdateDataCommand},
    {"recover-data", zlv::cli::RecoverDataCommand},
};

}  // namespace

int main(int argc, char** argv) {
  using namespace zlv::cli;
  // With no command at all the usage goes to stderr with a usage exit, unlike an explicit help
  // request, which prints to stdout and exits with kExitRows.
  if (argc < 2) {
    std::fprintf(stderr, "zelvino-cli: コマンドが指定されていません\n%s", UsageText());
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--version") {
    std::printf("zelvino-cli %s\n", ZLV_VERSION);
    return kExitRows;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(UsageText(), stdout);
    return kExitRows;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  // A --help or -h anywhere after the command wins before the command name is even looked up, so
  // "zelvino-cli bogus --help" prints the usage and exits 0.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText(), stdout);
      return kExitRows;
    }
  }
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    // Only these two exception types become exit codes here; any other exception propagates out of
    // main.
    try {
      return command.run(args);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "zelvino-cli %s: %s\n（使い方は zelvino-cli --help で表示されます）\n",
                   command.name, e.what());
      return kExitUsage;
    } catch (const ProgramFolderUnusable& e) {
      std::fprintf(stderr, "zelvino-cli %s: %s\n", command.name, e.what());
      return kExitFailed;
    }
  }
  std::fprintf(
      stderr,
      "zelvino-cli: 不明なコマンド '%s' です\n（使い方は zelvino-cli --help で表示されます）\n",
      name.c_str());
  return kExitUsage;
}
