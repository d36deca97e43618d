// A way out of a program folder's database that SQLite cannot use (cut short, overwritten with
// text, emptied): it is set aside under a dated name, the installed database takes its place,
// and the output history rows that can still be read from the broken file are carried over.
// One implementation for the window and zelvino-cli recover-data.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace zlv {

struct DatabaseDamage {
  bool broken = false;
  // Why it is taken for broken (UTF-8, for the user); empty when sound.
  std::string reason;
  // Why it could not be examined at all (missing, not a regular file, no permission, locked):
  // such a file is not called broken, and nothing offers to replace it. Empty otherwise.
  std::string problem;
};

// Broken: a file of 0 bytes, one SQLite calls no database (SQLITE_NOTADB) or damaged
// (SQLITE_CORRUPT, or its quick check finds a fault), or an SQLite file holding none of the
// program's tables. Reads the whole file once (SQLite's quick check).
DatabaseDamage ExamineDatabase(const std::filesystem::path& database);

struct DatabaseRecovery {
  std::filesystem::path setAside;  // the broken file's new name
  long long historyRows = 0;       // output history rows carried over
  // The output file of the interrupted run the broken database recorded, when that could be
  // read; the run itself cannot be continued.
  std::optional<std::string> interruptedRunFile;
};

// The name the broken database is set aside under: "zlv_data.db.broken-20261214-153000" beside
// it (local time), with "-2", "-3", ... added when that name is taken.
std::filesystem::path SetAsideName(const std::filesystem::path& database,
                                   std::chrono::system_clock::time_point now, int attempt);

// Builds the replacement from installed under a scratch name beside database, carries the
// history over into it, then renames database (and any journal beside it) to the set-aside
// name, never over an existing file, and the replacement into place. Throws StoreError when it
// cannot; nothing has changed then. The caller holds the program folder's lock.
DatabaseRecovery RecoverDatabase(const std::filesystem::path& database,
                                 const std::filesystem::path& installed,
                                 std::chrono::system_clock::time_point now);

// What both front ends tell after a recovery (UTF-8): where the broken file is, how many
// history rows were carried over, and that a run interrupted in it cannot be continued.
std::string DescribeRecovery(const DatabaseRecovery& recovery,
                             const std::filesystem::path& installed);

}  // namespace zlv
