#include "store/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "store/store.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// Copies the shipped database into the user's db/ under a name of this process's own, then
// links it into place: two first starts at the same moment never see half a file, and the one
// that comes second never replaces a copy the first may already be writing history into.
std::error_code Seed(const fs::path& shipped, const fs::path& folder) {
  std::error_code ec;
  const fs::path database = Store::DatabasePath(folder);
  fs::create_directories(database.parent_path(), ec);
  if (ec) return ec;
  const fs::path part = database.string() + "." + std::to_string(::getpid()) + ".part";
  fs::copy_file(shipped, part, fs::copy_options::overwrite_existing, ec);
  // An installed file may be read-only; the copy must take the history.
  if (!ec)
    fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
  if (!ec && ::link(part.c_str(), database.c_str()) != 0 && errno != EEXIST) {
    // A file system without hard links: an atomic rename is the next best thing.
    fs::rename(part, database, ec);
  }
  std::error_code ignored;
  fs::remove(part, ignored);
  return ec;
}

}  // namespace

ProgramFolderSearch ProcessFolderSearch(std::optional<fs::path> home) {
  ProgramFolderSearch search;
  search.home = std::move(home);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  search.executableFolder = ec ? fs::current_path() : exe.parent_path();
  if (const char* value = std::getenv("XDG_DATA_HOME")) search.xdgDataHome = value;
  if (const char* value = std::getenv("HOME")) search.userHome = value;
  return search;
}

fs::path InstalledDataFolder(const fs::path& executableFolder) {
  return executableFolder.parent_path() / "share" / "zelvino";
}

fs::path ShippedDatabasePath(const fs::path& executableFolder) {
  return InstalledDataFolder(executableFolder) / "zlv_data.db";
}

fs::path InstalledDatabase(const fs::path& executableFolder) {
  const fs::path shipped = ShippedDatabasePath(executableFolder);
  return IsFile(shipped) ? shipped : Store::DatabasePath(executableFolder);
}

fs::path UserDataFolder(const ProgramFolderSearch& search) {
  // A relative XDG_DATA_HOME is invalid and to be ignored, as the base-directory rules say.
  const fs::path xdg = search.xdgDataHome;
  if (xdg.is_absolute()) return xdg / "zelvino";
  const fs::path home = search.userHome;
  if (home.is_absolute()) return home / ".local" / "share" / "zelvino";
  return {};
}

fs::path InstalledDatabaseToCompare(const ProgramFolderSearch& search,
                                    const fs::path& programFolder) {
  if (search.home || IsFile(Store::DatabasePath(search.executableFolder))) return {};
  const fs::path userFolder = UserDataFolder(search);
  if (userFolder.empty() || userFolder != programFolder) return {};
  const fs::path shipped = ShippedDatabasePath(search.executableFolder);
  return IsFile(shipped) ? shipped : fs::path();
}

ProgramFolderChoice ChooseProgramFolder(const ProgramFolderSearch& search) {
  if (search.home) return {*search.home, {}};
  const fs::path& exeFolder = search.executableFolder;
  if (IsFile(Store::DatabasePath(exeFolder))) return {exeFolder, {}};
  const fs::path userFolder = UserDataFolder(search);
  if (userFolder.empty()) return {exeFolder, {}};
  if (IsFile(Store::DatabasePath(userFolder))) return {userFolder, {}};
  const fs::path shipped = ShippedDatabasePath(exeFolder);
  if (!IsFile(shipped)) return {exeFolder, {}};
  if (const std::error_code ec = Seed(shipped, userFolder)) {
    return {exeFolder, "データフォルダー " + userFolder.string() + " を用意できません（" +
                           shipped.string() + " をコピーできません: " + ec.message() + "）"};
  }
  return {userFolder, {}};
}

}  // namespace zlv
