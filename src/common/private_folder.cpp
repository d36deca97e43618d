/*
 * Makes and checks folders meant to be one user's alone with POSIX calls. Each function returns an
 * error code or a reason for the user (empty when fine) and never throws. MakePrivateFolder makes
 * one folder, then runs PrivateFolderProblem's check.
 */
#include "common/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/regular_file.h"

namespace zlv {
namespace {

constexpr mode_t kOthersRights = S_IRWXG | S_IRWXO;

std::string Reason(const std::filesystem::path& folder, const std::string& why) {
  return "フォルダー " + folder.string() + ": " + why;
}

}  // namespace

std::error_code MakePrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path made;
  // The normalized path is made one part at a time, with the root skipped. An existing entry
  // counts only if stat (links followed) shows a folder; otherwise EEXIST becomes ENOTDIR.
  for (const std::filesystem::path& part : folder.lexically_normal()) {
    made /= part;
    if (part.empty() || part == made.root_path()) continue;
    if (::mkdir(made.c_str(), S_IRWXU) == 0) continue;
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && ::stat(made.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
    return std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category());
  }
  return {};
}

std::string TightenFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Reason(folder, std::strerror(errno));
  std::string problem;
  struct stat status {};
  // Only the owner may change the mode, so another user's folder is reported rather than tried.
  // The setuid, setgid and sticky bits are kept: 0775 becomes 0700, and 02770 becomes 02700.
  if (::fstat(fd, &status) != 0) {
    problem = Reason(folder, std::strerror(errno));
  } else if ((status.st_mode & kOthersRights) == 0) {
    // Already the user's alone.
  } else if (status.st_uid != ::geteuid()) {
    problem = Reason(folder, "所有者が別のユーザー（uid " + std::to_string(status.st_uid) +
                                 "）のため、ほかのユーザーの権限を外せません");
  } else if (::fchmod(fd, status.st_mode & 07777 & ~kOthersRights) != 0) {
    problem = Reason(
        folder, std::string("ほかのユーザーの権限を外せません（") + std::strerror(errno) + "）");
  }
  ::close(fd);
  return problem;
}

std::string PrivateFolderProblem(const std::filesystem::path& folder) {
  struct stat status {};
  // lstat, so a link is reported as one instead of being judged by its target.
  if (::lstat(folder.c_str(), &status) != 0) return Reason(folder, std::strerror(errno));
  if (S_ISLNK(status.st_mode)) return Reason(folder, "シンボリックリンクです");
  if (!S_ISDIR(status.st_mode)) {
    return Reason(folder,
                  std::string("フォルダーではありません（") + FileKindName(status.st_mode) + "）");
  }
  if (status.st_uid != ::geteuid()) {
    return Reason(folder, "所有者が別のユーザー（uid " + std::to_string(status.st_uid) + "）です");
  }
  if ((status.st_mode & kOthersRights) != 0) {
    char mode[8];
    // Example: a folder at mode 0750 is reported with "0750".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return Reason(folder, std::string("ほかのユーザーにも権限があります（") + mode + "）");
  }
  return {};
}

std::string MakePrivateFolder(const std::filesystem::path& folder) {
  // An existing entry is not an error here; PrivateFolderProblem then refuses it if it is not this
  // user's private folder.
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return Reason(folder, std::strerror(errno));
  }
  return PrivateFolderProblem(folder);
}

}  // namespace zlv
