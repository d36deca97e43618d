// Folders that are one user's alone (mode 0700): the program's own folders, and the folders it
// makes names in that another local user must not be able to make first (the raise socket's).
// A folder another user can read lets that user lock it; one another user can write to lets
// that user plant names in it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zlv {

// Makes folder and every missing folder above it with mode 0700 (the umask may only narrow it);
// folders that exist are left as they are.
std::error_code MakePrivateFolders(const std::filesystem::path& folder);

// Takes the group's and others' rights away from an existing folder of this user's (links
// followed): a folder made under an earlier, wider rule becomes the user's alone. Why it could
// not (UTF-8, for the user), or empty when done or already so.
std::string TightenFolder(const std::filesystem::path& folder);

// Why folder is not this user's alone (UTF-8, for the user): missing, a link, not a folder,
// another user's, or open to others. Empty when it is a real folder of this user's with no
// rights for anyone else.
std::string PrivateFolderProblem(const std::filesystem::path& folder);

// Makes folder (its parent must exist) with mode 0700 unless it exists, then checks it as
// PrivateFolderProblem does: whatever another user made there first is refused, not used.
std::string MakePrivateFolder(const std::filesystem::path& folder);

}  // namespace zlv
