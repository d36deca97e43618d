#include "cli/program_folder.h"

#include <cstdio>

#include "store/program_folder.h"

namespace zlv::cli {

std::filesystem::path ProgramFolderPath(const std::optional<std::string>& home) {
  std::optional<std::filesystem::path> given;
  if (home) given = *home;
  const ProgramFolderChoice choice = ChooseProgramFolder(ProcessFolderSearch(given));
  if (!choice.problem.empty()) std::fprintf(stderr, "zelvino-cli: %s\n", choice.problem.c_str());
  return choice.folder;
}

}  // namespace zlv::cli
