/*
 * Keeps the database's list of temporary files in step with the disk. CreateNotedBeside records a
 * name before the file exists and its stamp once it does. ForgetTemporary and RemoveTemporary drop
 * the note after a rename or an unlink. RemoveLeftTemporaries and TemporaryStillThere later check
 * each note with lstat, so only the very file made is removed or reported. TemporaryLedger::Of
 * sends every note straight to a Store.
 */
#include "output/run_temporaries.h"

#include <sys/stat.h>
#include <unistd.h>

#include "output/report_file.h"

namespace zlv {
namespace {

namespace fs = std::filesystem;

// The file at path, links not followed, is the one made with this identity.
bool StillTheFileMade(const fs::path& path, const FileStamp& made) {
  struct stat now {};
  // lstat, so a link put under the name fails S_ISREG and is never unlinked.
  if (::lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
  return static_cast<long long>(now.st_dev) == made.device &&
         static_cast<long long>(now.st_ino) == made.inode;
}

}  // namespace

TemporaryLedger TemporaryLedger::Of(Store& store) {
  // Each lambda holds the store by reference, so the ledger must not outlive it.
  return {[&store](const std::string& path) { store.NoteTemporary(path); },
          [&store](const std::string& path, const FileStamp& identity) {
            store.TemporaryMade(path, identity);
          },
          [&store](const std::string& path) { store.ForgetTemporary(path); }};
}

int CreateNotedBeside(const TemporaryLedger& ledger, const fs::path& target, fs::path& created) {
  const int fd = CreateBeside(target, created, ledger.note);
  if (fd < 0) return fd;
  // If recording the identity throws, the new file is closed and unlinked before rethrowing; only
  // the name note stays.
  try {
    ledger.made(created.string(), StampOfDescriptor(fd));
  } catch (...) {
    ::close(fd);
    ::unlink(created.c_str());
    throw;
  }
  return fd;
}

void ForgetTemporary(const TemporaryLedger& ledger, const fs::path& created) {
  if (created.empty()) return;
  try {
    ledger.forget(created.string());
  } catch (const StoreError&) {
    // The note stays; the next start finds the name holding another file, or nothing.
  }
}

void RemoveTemporary(const TemporaryLedger& ledger, const fs::path& created) {
  if (created.empty()) return;
  ::unlink(created.c_str());
  ForgetTemporary(ledger, created);
}

void RemoveLeftTemporaries(Store& store) {
  for (const TemporaryRow& row : store.Temporaries()) {
    // A note without an identity is only forgotten; its file is left alone.
    if (row.made && StillTheFileMade(row.path, *row.made)) ::unlink(row.path.c_str());
    store.ForgetTemporary(row.path);
  }
}

bool TemporaryStillThere(Store& store, const FileStamp& identity) {
  for (const TemporaryRow& row : store.Temporaries()) {
    if (row.made && row.made->SameFile(identity) && StillTheFileMade(row.path, *row.made))
      return true;
  }
  return false;
}

FileStamp StampOfDescriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  // The mtime becomes nanoseconds: 5 s and 20 ns give 5000000020.
  return {static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
          static_cast<long long>(info.st_size),
          static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

}  // namespace zlv
