// zelvino-cli recover-data: a database SQLite cannot use set aside under a dated name, the
// installed one in its place, the readable history carried over.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/folder_in_use.h"
#include "cli/program_folder.h"
#include "common/program_files.h"
#include "store/database_recovery.h"
#include "store/program_folder.h"
#include "store/store.h"

namespace zlv::cli {
namespace {

namespace fs = std::filesystem;

void SayRecovering(const std::string& text) {
  std::fprintf(stderr, "zelvino-cli recover-data: %s\n", text.c_str());
}

}  // namespace

int RecoverDataCommand(const std::vector<std::string>& args) {
  const RecoverDataOptions options = ParseRecoverDataOptions(args);
  const fs::path folder = ProgramFolderPath(options.home);
  const fs::path databaseFile = ProgramFolder(folder).Database();
  // Held until the command returns: nobody opens the database while it is replaced.
  const FolderLock lock(folder, LockHolder::kCommandLine);
  if (const std::string problem = FolderLockProblem(lock, folder.string()); !problem.empty()) {
    SayRecovering(problem);
    return kExitFailed;
  }
  const DatabaseDamage damage = ExamineDatabase(databaseFile);
  if (!damage.problem.empty()) {
    SayRecovering(damage.problem + "何も変更していません。");
    return kExitFailed;
  }
  if (!damage.broken) {
    SayRecovering("データベース " + databaseFile.string() +
                  " は壊れていません。何も変更していません。");
    return kExitUsage;
  }
  SayRecovering("データベース " + databaseFile.string() + " が壊れています（" + damage.reason +
                "）。");
  const fs::path installed = InstalledDatabase(ProcessFolderSearch().executableFolder);
  try {
    const DatabaseRecovery recovery =
        RecoverDatabase(databaseFile, installed, std::chrono::system_clock::now());
    SayRecovering(DescribeRecovery(recovery, installed));
  } catch (const StoreError& e) {
    SayRecovering(std::string(e.what()) + "。データベースは変更していません。");
    return kExitFailed;
  }
  return kExitRows;
}

}  // namespace zlv::cli
