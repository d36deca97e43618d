// Why a command cannot use its program folder (UTF-8, for stderr), or empty when the lock is
// held (or there is no db/ folder to lock, which the database check reports).
#pragma once

#include <string>

#include "common/folder_lock.h"

namespace zlv::cli {

// When the lock is held through the note file (a file system that cannot lock a folder), the
// user is told so on stderr, once in the life of the process.
std::string FolderLockProblem(const FolderLock& lock, const std::string& folder);

}  // namespace zlv::cli
