// The files of one program folder, named in one place: the database and its journals, the
// settings, the lock note, the scratch files, the rebuild's error list. Every part that reads or
// writes one of them, and the checks that keep a user's path off them, take their names here.
#pragma once

#include <filesystem>
#include <vector>

namespace zlv {

class ProgramFolder {
 public:
  explicit ProgramFolder(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path DbFolder() const { return root_ / "db"; }
  std::filesystem::path Database() const { return DbFolder() / "zlv_data.db"; }
  std::filesystem::path Settings() const { return DbFolder() / "zlv.ini"; }
  std::filesystem::path LockNote() const { return DbFolder() / "zlv.lock"; }
  // The run's response scratch file, and the rebuild's (beside the folder's programs).
  std::filesystem::path RunScratch() const { return DbFolder() / "tmp.dat"; }
  std::filesystem::path RebuildScratch() const { return root_ / "tmp.dat"; }
  std::filesystem::path ErrorList() const { return root_ / "err.txt"; }
  // A workbook run's records, as a CSV file, until its workbook is in place.
  std::filesystem::path Journal() const { return DbFolder() / "zlv_journal.csv"; }

  // Every file above, with the database's journals and the scratch files' partial answers:
  // none of them may be chosen as an output or report file.
  std::vector<std::filesystem::path> OwnFiles() const;

 private:
  std::filesystem::path root_;
};

}  // namespace zlv
