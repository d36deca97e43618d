#include "common/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <system_error>

#include "common/regular_file.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

// As many as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// How a path ended up after every link on it was followed by hand.
enum class Found {
  kExisting,   // target exists; status is its own
  kNew,        // target does not exist but its folder does; status is the folder's
  kNoFolder,   // at stops the way: it does not exist
  kNotFolder,  // at stops the way: it is not a folder (status says what it is)
  kLoop,       // more than kMaxLinks links
  kError,      // at could not be examined (error)
};

struct Walk {
  Found found = Found::kError;
  std::string at;  // the target, or where the walk stopped
  struct stat status {};
  int error = 0;
};

// The components of a path text. A trailing slash asks for a folder, as the kernel reads it:
// it stands as a final "." so that a file or a missing name before it stops the walk.
std::deque<std::string> Components(const std::string& text) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (!parts.empty() && text.back() == '/') parts.push_back(".");
  return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

std::string ParentOf(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

bool ReadLink(const std::string& link, std::string& text) {
  // /proc links report a size of 0: grow until the answer fits.
  for (std::size_t size = 256; size <= (1u << 20); size *= 2) {
    text.resize(size);
    const ssize_t n = ::readlink(link.c_str(), text.data(), size);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < size) {
      text.resize(static_cast<std::size_t>(n));
      return true;
    }
  }
  errno = ENAMETOOLONG;
  return false;
}

// Follows every link by hand, as far as the path exists, so that a dangling link still names
// where a file would be made, which the kernel's realpath cannot say. The folder reached so far
// never holds a link, so ".." may be taken lexically.
Walk Follow(const fs::path& path) {
  Walk walk;
  std::error_code ec;
  const fs::path absolute = path.is_absolute() ? path : fs::current_path(ec) / path;
  if (ec) {
    walk.error = ec.value();
    walk.at = path.string();
    return walk;
  }
  std::deque<std::string> rest = Components(absolute.string());
  std::string folder = "/";
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      folder = ParentOf(folder);
      continue;
    }
    walk.at = Join(folder, part);
    if (::lstat(walk.at.c_str(), &walk.status) != 0) {
      walk.error = errno;
      if (walk.error != ENOENT) return walk;
      if (!rest.empty()) {
        walk.found = Found::kNoFolder;
      } else if (::stat(folder.c_str(), &walk.status) == 0) {
        walk.found = Found::kNew;
      } else {
        walk.error = errno;
        walk.at = folder;
      }
      return walk;
    }
    if (S_ISLNK(walk.status.st_mode)) {
      if (++links > kMaxLinks) {
        walk.found = Found::kLoop;
        return walk;
      }
      std::string text;
      if (!ReadLink(walk.at, text)) {
        walk.error = errno;
        return walk;
      }
      // assign(1, ...): GCC 12 at -O3 warns falsely (-Wrestrict) on assigning this literal.
      if (!text.empty() && text.front() == '/') folder.assign(1, '/');
      std::deque<std::string> linked = Components(text);
      rest.insert(rest.begin(), linked.begin(), linked.end());
      continue;
    }
    if (rest.empty()) {
      walk.found = Found::kExisting;
      return walk;
    }
    if (!S_ISDIR(walk.status.st_mode)) {
      walk.found = Found::kNotFolder;
      return walk;
    }
    folder = walk.at;
  }
  // The path ends in "." or "..": it names the folder reached.
  walk.at = folder;
  if (::stat(folder.c_str(), &walk.status) != 0) {
    walk.error = errno;
    return walk;
  }
  walk.found = Found::kExisting;
  return walk;
}

std::string NotARegularFile(const std::string& head, mode_t mode) {
  return head + " は通常のファイルではありません（" + FileKindName(mode) +
         "）。別の名前を指定してください。";
}

FileIdentity ExistingIdentity(const struct stat& status) {
  return {status.st_dev, status.st_ino, {}};
}

}  // namespace

UserFileTarget ResolveUserFile(const fs::path& path, std::string_view role) {
  UserFileTarget result;
  const std::string head = std::string(role) + " " + path.string();
  if (path.empty()) {
    result.problem = std::string(role) + "の名前が指定されていません。";
    return result;
  }
  const Walk walk = Follow(path);
  switch (walk.found) {
    case Found::kExisting:
      if (!S_ISREG(walk.status.st_mode)) {
        result.problem = NotARegularFile(head, walk.status.st_mode);
        return result;
      }
      result.target = walk.at;
      result.identity = ExistingIdentity(walk.status);
      result.exists = true;
      return result;
    case Found::kNew: {
      // A link the walk could not read as a path (/proc/self/fd/N on a pipe reads "pipe:[N]")
      // still leads the kernel somewhere: what it reaches decides.
      struct stat reached {};
      if (::stat(path.c_str(), &reached) == 0) {
        result.problem = S_ISREG(reached.st_mode)
                             ? head + " のリンク先をたどれません。別の名前を指定してください。"
                             : NotARegularFile(head, reached.st_mode);
        return result;
      }
      result.target = walk.at;
      result.identity = {walk.status.st_dev, walk.status.st_ino, result.target.filename().string()};
      return result;
    }
    case Found::kNoFolder:
      result.problem = head + " のフォルダー " + walk.at + " がありません。";
      return result;
    case Found::kNotFolder:
      result.problem = head + " の途中の " + walk.at + " はフォルダーではありません（" +
                       FileKindName(walk.status.st_mode) + "）。";
      return result;
    case Found::kLoop:
      result.problem = head + " はシンボリックリンクが循環しているか、たどるリンクが多すぎます。" +
                       "別の名前を指定してください。";
      return result;
    case Found::kError:
      break;
  }
  result.problem =
      head + " を調べられません（" + walk.at + ": " + std::strerror(walk.error) + "）。";
  return result;
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  // The kernel's own answer first: it also follows links that name no path (/proc).
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return ExistingIdentity(status);
  const Walk walk = Follow(path);
  if (walk.found == Found::kExisting) return ExistingIdentity(walk.status);
  if (walk.found == Found::kNew) {
    return FileIdentity{walk.status.st_dev, walk.status.st_ino,
                        fs::path(walk.at).filename().string()};
  }
  return std::nullopt;
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return ExistingIdentity(status);
}

}  // namespace zlv
