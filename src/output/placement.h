// A new file put in place of its target inside a transaction that may still fail: the old file
// is exchanged with the new one in one step (renameat2 RENAME_EXCHANGE), so that it waits under
// the new file's temporary name until the transaction is kept, and comes back when it is not.
// A name that held nothing gets the new file by a plain rename, undone by renaming it back; a
// file system that cannot exchange gets a plain rename, and the old file cannot come back.
#pragma once

#include <filesystem>

namespace zlv {

class Placement {
 public:
  // Puts temporary in place of target; 0, or the errno of the failure (nothing changed).
  int Put(const std::filesystem::path& temporary, const std::filesystem::path& target);
  // The transaction was kept: the old file, now under the temporary's name, is removed.
  void Keep();
  // The transaction failed: the target as it was before Put; the new file back under the
  // temporary's name (for its owner to remove).
  void Undo();

 private:
  enum class How { kNone, kExchanged, kRenamed };
  How how_ = How::kNone;
  std::filesystem::path temporary_;
  std::filesystem::path target_;
};

}  // namespace zlv
