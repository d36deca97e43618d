/*
 * Lists the program folder's files for OwnFiles: the database with its -journal, -wal and -shm
 * side files, and each scratch file with the partial-answer file PartFileOf names for it.
 */
#include "common/program_files.h"

#include "common/response_file.h"

namespace zlv {

std::vector<std::filesystem::path> ProgramFolder::OwnFiles() const {
  const std::filesystem::path database = Database();
  return {database,
          std::filesystem::path(database) += "-journal",
          std::filesystem::path(database) += "-wal",
          std::filesystem::path(database) += "-shm",
          Settings(),
          LockNote(),
          RunScratch(),
          PartFileOf(RunScratch()),
          RebuildScratch(),
          PartFileOf(RebuildScratch()),
          ErrorList(),
          Journal()};
}

}  // namespace zlv
