// Temporary files a run makes beside its targets (a new output file, the journal, the
// workbook). Each is named in the database before it is made and its identity added once it is
// there, so that what a kill leaves behind is found at the next start, resume or drop and
// removed only while it is still the very file made: nothing is removed because of its name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "store/rows.h"
#include "store/store.h"

namespace zlv {

// Where the notes go: the database directly, or through a run's host.
struct TemporaryLedger {
  std::function<void(const std::string&)> note;
  std::function<void(const std::string&, const FileStamp&)> made;
  std::function<void(const std::string&)> forget;

  static TemporaryLedger Of(Store& store);
};

// CreateBeside with the ledger kept: the name noted first, the identity after. -1 with errno set
// when the file cannot be made (a note the database refused is StoreError).
int CreateNotedBeside(const TemporaryLedger& ledger, const std::filesystem::path& target,
                      std::filesystem::path& created);

// The temporary was renamed onto its target or removed: forgotten.
void ForgetTemporary(const TemporaryLedger& ledger, const std::filesystem::path& created);

// The temporary removed and forgotten.
void RemoveTemporary(const TemporaryLedger& ledger, const std::filesystem::path& created);

// Removes what earlier runs left: each noted file still there, not a link, with the identity it
// was made with. Every note is forgotten. StoreError when the database refuses.
void RemoveLeftTemporaries(Store& store);

// A noted temporary with this device and inode is still there under its own name: a start
// ended before it put that file in place.
bool TemporaryStillThere(Store& store, const FileStamp& identity);

// The stamp of an open file; all zero when fstat fails.
FileStamp StampOfDescriptor(int fd);

}  // namespace zlv
