// What a window start says when another program holds its program folder. The user's own
// window is knocked and comes forward instead, silently; anything else holding the folder
// (another user, a command-line run, a program that is not ours, a window that does not answer
// the knock) is named, with what to do.
#pragma once

#include <QString>
#include <filesystem>

#include "common/folder_lock.h"

namespace Unizelvino {

// Whether the holder is a window of this user's, which a knock can bring forward.
bool HeldByOwnWindow(const zlv::FolderLock& lock);

// The message for a start that found lock in use and got no answer from a knock (or made none).
QString FolderInUseText(const zlv::FolderLock& lock, const std::filesystem::path& programFolder);

}  // namespace Unizelvino
