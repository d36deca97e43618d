#include "cli/program_folder.h"

#include <cstdio>

#include "store/program_folder.h"

namespace zlv::cli {

std::filesystem::path ProgramFolderPath(const std::optional<std::string>& home) {
  std::optional<std::filesystem::path> given;
  if (home) given = *home;
  const ProgramFolderChoice choice = ChooseProgramFolder(ProcessFolderSearch(given));
  if (!choice.notice.empty()) std::fprintf(stderr, "zelvino-cli: %s\n", choice.notice.c_str());
  // The executable's folder it falls back to has no database: naming that would send the user
  // looking in the wrong place.
  if (choice.homeMissing) {
    throw ProgramFolderUnusable(choice.problem +
                                "HOME を設定するか、--home DIR でプログラムフォルダを指定して"
                                "ください。");
  }
  if (!choice.problem.empty()) throw ProgramFolderUnusable(choice.problem);
  return choice.folder;
}

}  // namespace zlv::cli
