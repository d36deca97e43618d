// Which file a path really names: by device and inode, never by spelling, so that a hard link,
// a symlink or another spelling of the same file is found out. A user's path for a file the
// program writes is resolved here once (links followed) and refused when it names anything but
// a regular file or nothing yet.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zlv {

// An existing file: its device and inode, name empty. A name that does not exist yet: its
// folder's device and inode, and the last component.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;

  bool operator==(const FileIdentity&) const = default;
};

// A path given for a file the program is to write (the output, the report).
struct UserFileTarget {
  std::filesystem::path target;  // absolute, every symlink resolved: where a rename must land
  FileIdentity identity;
  bool exists = false;  // target is an existing regular file
  std::string problem;  // why it is refused (UTF-8, for the user; names the path); else empty
};

// Resolves path (symlinks followed, also a dangling one to the name it points at; at most 40
// links). Refused: an empty path; a target that exists and is not a regular file (folder, FIFO,
// device, socket); a folder that does not exist or is not a folder; a link loop. role names the
// file in the message ("出力ファイル", "内訳のファイル"). Nothing is created or removed.
UserFileTarget ResolveUserFile(const std::filesystem::path& path, std::string_view role);

// The identity of path as it is now, links followed; nullopt when neither it nor its folder
// exists.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// The identity of an open file; nullopt when fstat fails.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);

}  // namespace zlv
