/*
 * Turns a FolderLock's state into the refusal a command prints, or empty when it may go on; a held
 * lock that fell back to the note file also prints its notice to stderr.
 */
#include "cli/folder_in_use.h"

#include <cstdio>

namespace zlv::cli {

std::string FolderLockProblem(const FolderLock& lock, const std::string& folder) {
  switch (lock.state()) {
    case FolderLock::State::kHeld:
      // The function-local static is shared by every call, so the notice appears once per process
      // even when several locks are checked.
      if (static bool told = false; lock.fallback() && !told) {
        told = true;
        std::fprintf(stderr, "zelvino-cli: %s\n", lock.fallbackNotice().c_str());
      }
      return {};
    case FolderLock::State::kNoFolder:
      return {};
    case FolderLock::State::kInUse:
      // A holder who is another user gets the extra advice to name a separate folder with --home.
      if (lock.heldByAnotherUser()) {
        return "プログラムフォルダ " + folder + " は" + lock.holderText() +
               "が使用中です。その処理が終わってから実行するか、--home DIR で自分だけの"
               "プログラムフォルダを指定してください。";
      }
      return "プログラムフォルダ " + folder + " は" + lock.holderText() +
             "が使用中です。その処理が終わってから実行してください。";
    case FolderLock::State::kUnavailable:
      // kUnavailable leaves the switch and gets the message that carries lock.message().
      break;
  }
  return "プログラムフォルダ " + folder + " をロックできません（" + lock.message() + "）。";
}

}  // namespace zlv::cli
