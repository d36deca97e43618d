// zelvino-cli areas: the area list of the window, as text (UTF-8) for choosing a selection.
#include <cstdio>
#include <filesystem>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/program_folder.h"
#include "common/cp932.h"
#include "common/program_files.h"
#include "store/store.h"

namespace zlv::cli {

int AreasCommand(const std::vector<std::string>& args) {
  const AreasOptions options = ParseAreasOptions(args);
  const std::filesystem::path databaseFile =
      zlv::ProgramFolder(ProgramFolderPath(options.home)).Database();
  if (!std::filesystem::exists(databaseFile)) {
    std::fprintf(stderr, "zelvino-cli areas: データベースが見つかりません: %s\n",
                 databaseFile.c_str());
    return kExitFailed;
  }
  Store store(databaseFile);
  try {
    if (options.prefecture == 0) {
      // The prefecture at list position p has the key p + 1.
      const std::vector<std::string> names = store.PrefectureList();
      for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("%zu\t%s\n", i + 1, cp932::ToUtf8(names[i]).c_str());
    } else {
      for (const std::string& name : store.CityList(options.prefecture))
        std::printf("%s\n", cp932::ToUtf8(name).c_str());
    }
  } catch (const StoreError& e) {
    std::fprintf(stderr, "zelvino-cli areas: データベースの処理に失敗しました（%s）\n", e.what());
    return kExitFailed;
  }
  return std::fflush(stdout) == 0 ? kExitRows : kExitFailed;
}

}  // namespace zlv::cli
