// Rows of the reference tables as the run and the postal rebuild walk them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zlv {

// A postal code to walk, with the names of its prefecture and city.
struct TargetRow {
  std::string areaName;  // CP932
  std::string cityName;  // CP932
  std::string postNum;
  int areaKey = 0;
  int cityKey = 0;
};

// Where a run stands: the last (postal code, genre entry) pair it finished, by the target's
// keys rather than a list index, so that it is found again in a fresh list of the same targets.
struct RunPosition {
  std::string postNum;
  int areaKey = 0;
  int cityKey = 0;
  int genre = 0;  // a genre index, or -1 for all genres at once

  bool operator==(const RunPosition&) const = default;
};

// Where the output file stood after the last finished pair (or at the start): its length up to
// the end of its last whole record, the file it was, and a digest of that last record, so that
// a resume can tell the run's own file from a shortened, re-saved or different one.
struct FileMark {
  long long length = 0;
  long long device = 0;
  long long inode = 0;
  std::string lastRecordDigest;  // SHA-256 of the last whole line (CR LF included), hex
  std::string markedAt;          // ISO 8601, UTC
  // The output history's last row ID when the mark was taken (the store fills it in): a shop
  // the history got after it must have its record in the file beyond the mark.
  long long historyMark = 0;
  // The same for the shops written without details; -1 in a record an older version wrote.
  long long withoutDetailsMark = -1;

  bool operator==(const FileMark&) const = default;
};

// A file the program wrote, as it left it: whatever a later look finds under its name with
// another identity, size or time of change is no longer the program's file (a spreadsheet that
// saved it again included).
struct FileStamp {
  long long device = 0;
  long long inode = 0;
  long long size = 0;
  long long modified = 0;  // nanoseconds since the epoch

  bool SameFile(const FileStamp& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const FileStamp&) const = default;
};

// A file made under a temporary name beside its target: noted by name before it is made, its
// identity added once it is there, forgotten once it is renamed or removed.
struct TemporaryRow {
  std::string path;
  std::optional<FileStamp> made;  // device and inode only; none until the file was made
};

// The record of a run that has not ended normally, kept in the database so that it can be
// resumed. selection and counts are the run's own texts (JSON); the store keeps them as given.
struct RunRecord {
  std::string selection;
  std::string outFile;  // the file's path as the system spells it
  std::string format;   // the output format's key; empty in a record an older version wrote: csv
  // A workbook run's journal (the CSV file the run appends to); empty for a CSV run.
  std::string journal;
  bool keepHistory = false;
  std::string startedAt;                  // ISO 8601, UTC
  std::optional<RunPosition> position;    // none before the first pair is finished
  std::string counts;                     // at the last finished pair
  std::vector<std::string> listingsRead;  // the listing memory, in the order read
  std::optional<FileMark> fileMark;       // none in a record an older version wrote
  // The latest counts: after the last finished pair, shop written, or the run's stop; empty
  // when none was kept beyond counts. latestCountsExact: kept by a run that stopped itself (a
  // cancel, a failure), so no request went uncounted; false after a kill.
  std::string latestCounts;
  bool latestCountsExact = false;
  // Shops written without their detail page (it failed): not in the history, not written again.
  std::vector<std::string> shopsWithoutDetails;  // CP932
  // A workbook run's workbook as the program last wrote it; none in a record an older version
  // wrote.
  std::optional<FileStamp> workbook;
  // The output history's last row ID when the run started (after the history was emptied);
  // none in a record an older version wrote.
  std::optional<long long> historyStart;
};

struct CityRow {
  int areaKey = 0;
  int cityKey = 0;
  std::string areaName;  // CP932
  std::string cityName;  // CP932
};

}  // namespace zlv
