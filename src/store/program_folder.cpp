#include "store/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "common/private_folder.h"
#include "common/regular_file.h"
#include "store/store.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// Copies the open file source into a new file at target (made anew, never written through a
// link) with mode; returns the system's error, else 0.
int CopyOpenFile(const RegularFile& source, const fs::path& target, mode_t mode) {
  ::unlink(target.c_str());
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  std::uintmax_t copied = 0;
  std::vector<char> buffer(256 * 1024);
  while (error == 0) {
    const ssize_t n = ::read(source.Descriptor(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    // A file that grows while it is copied stops at the bound, as the check would have.
    copied += static_cast<std::uintmax_t>(n);
    if (copied > kMaxDatabaseBytes) error = EFBIG;
    for (ssize_t done = 0; error == 0 && done < n;) {
      const ssize_t written = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) error = written < 0 ? errno : ENOSPC;
      if (written > 0) done += written;
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Copies the shipped database into the user's db/ under a name of this process's own, then
// links it into place: two first starts at the same moment never see half a file, and the one
// that comes second never replaces a copy the first may already be writing history into. The
// shipped file is read through the check for files we read: a FIFO or a device put in its
// place is refused, never waited on. Returns why it could not be copied, else empty.
std::string Seed(const fs::path& shipped, const fs::path& folder) {
  const RegularFile source = RegularFile::Open(shipped, kMaxDatabaseBytes, "同梱のデータベース",
                                               {.advice = "プログラムを入れ直してください。"});
  if (!source.IsOpen()) return source.Problem();
  const fs::path database = Store::DatabasePath(folder);
  // The user's alone: another user who can read db/ could lock it and keep the program out.
  if (const std::error_code ec = MakePrivateFolders(database.parent_path())) return ec.message();
  const fs::path part = database.string() + "." + std::to_string(::getpid()) + ".part";
  struct stat status {};
  const mode_t shippedMode = ::fstat(source.Descriptor(), &status) == 0 ? status.st_mode : 0644;
  // An installed file may be read-only; the copy must take the history.
  int error = CopyOpenFile(source, part, (shippedMode & 0777) | S_IRUSR | S_IWUSR);
  if (error == 0 && ::link(part.c_str(), database.c_str()) != 0 && errno != EEXIST) {
    // A file system without hard links: an atomic rename is the next best thing.
    error = ::rename(part.c_str(), database.c_str()) == 0 ? 0 : errno;
  }
  ::unlink(part.c_str());
  return error == 0 ? std::string() : std::strerror(error);
}

// A folder made under the earlier rule took the umask's rights (0755): the user's folder and its
// db/ become the user's alone. A --home or portable folder is the user's own arrangement and is
// left as it is.
std::string TightenUserFolder(const fs::path& userFolder) {
  for (const fs::path& folder : {userFolder, userFolder / "db"}) {
    if (std::string problem = TightenFolder(folder); !problem.empty()) {
      return "データフォルダーをほかのユーザーから守れません（" + problem + "）";
    }
  }
  return {};
}

std::string HomeMissing(const ProgramFolderSearch& search) {
  const std::string why = search.userHome.empty()
                              ? "環境変数 HOME が設定されていない"
                              : "環境変数 HOME（" + search.userHome + "）が絶対パスではない";
  return why + "ため、データフォルダー（~/.local/share/zelvino）の場所を決められません。";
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
  ProgramFolderChoice choice;
  if (search.home) {
    choice.folder = *search.home;
    return choice;
  }
  const fs::path& exeFolder = search.executableFolder;
  choice.folder = exeFolder;
  if (IsFile(Store::DatabasePath(exeFolder))) return choice;
  const fs::path userFolder = UserDataFolder(search);
  if (userFolder.empty()) {
    choice.problem = HomeMissing(search);
    choice.homeMissing = true;
    return choice;
  }
  if (!IsFile(Store::DatabasePath(userFolder))) {
    const fs::path shipped = ShippedDatabasePath(exeFolder);
    if (!IsFile(shipped)) return choice;
    if (const std::string problem = Seed(shipped, userFolder); !problem.empty()) {
      choice.problem = "データフォルダー " + userFolder.string() + " を用意できません（" +
                       shipped.string() + " をコピーできません: " + problem + "）";
      return choice;
    }
  }
  choice.folder = userFolder;
  choice.notice = TightenUserFolder(userFolder);
  return choice;
}

}  // namespace zlv
