/*
 * Decides whether a chosen output path is one of the program folder's own files by comparing paths
 * after their links are resolved. It builds the fixed list of database, journal, settings, lock,
 * scratch and error paths and resolves each one and the chosen path. It also refuses any
 * executable regular file that stands directly in the folder. A match gives the user a message in
 * Japanese, and no match gives an empty string.
 */
#include "scrape/own_files.h"

#include <array>
#include <system_error>

#include "common/folder_lock.h"
#include "common/response_file.h"
#include "common/settings.h"
#include "scrape/run_config.h"
#include "store/store.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

// The path with every link resolved, as far as the path exists (a new file has no target yet).
fs::path Resolved(const fs::path& file) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  // If making the path absolute failed, the path as given is canonicalized instead; if that fails
  // too, the path is only normalized lexically, so a comparison still happens.
  const fs::path resolved = fs::weakly_canonical(ec ? file : absolute, ec);
  return ec ? file.lexically_normal() : resolved;
}

bool IsProgram(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  return !ec && fs::is_regular_file(status) &&
         (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec)) != fs::perms::none;
}

}  // namespace

std::string OwnFileProblem(const fs::path& programFolder, const fs::path& outFile) {
  const fs::path database = Store::DatabasePath(programFolder);
  // The postal rebuild's scratch and error files stand in the folder itself.
  const fs::path rebuildScratch = programFolder / "tmp.dat";
  const std::array<fs::path, 11> ownFiles = {
      database,
      fs::path(database) += "-journal",
      fs::path(database) += "-wal",
      fs::path(database) += "-shm",
      SettingsPath(programFolder),
      FolderLockPath(programFolder),
      ScratchFile(programFolder),
      PartFileOf(ScratchFile(programFolder)),
      rebuildScratch,
      PartFileOf(rebuildScratch),
      programFolder / "err.txt"};
  const fs::path chosen = Resolved(outFile);
  bool own = false;
  for (const fs::path& file : ownFiles) own = own || chosen == Resolved(file);
  // An executable regular file counts as one of the folder's own files only when it sits directly
  // in the resolved program folder, not in a subfolder.
  own = own || (chosen.parent_path() == Resolved(programFolder) && IsProgram(chosen));
  if (!own) return {};
  return "出力ファイル " + outFile.string() +
         " はこのプログラムが使うファイルのため指定できません。別の名前を指定してください。";
}

}  // namespace zlv
