// The --report file of a run: checked and made ready before the run starts (so that a path
// that cannot take it is found out while nothing has changed), written at the end under a
// temporary name in its target's folder and renamed onto the target.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/file_identity.h"
#include "common/program_files.h"

namespace zlv {

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ReportFile(ReportFile&& other) noexcept;
  ReportFile& operator=(ReportFile&& other) noexcept;

  // Checks path (a regular file or nothing yet; not one of the folder's own files; not the
  // output file) and creates the temporary file beside its target. The problem (UTF-8, for
  // the user) when it cannot be; empty when ready.
  std::string Prepare(const ProgramFolder& folder, const std::filesystem::path& path,
                      const FileIdentity& outputFile);
  bool Ready() const { return fd_ >= 0; }
  // Writes text, syncs it and renames it onto the target; the problem when that failed.
  std::string Commit(const std::string& text);

 private:
  void Discard();
  int fd_ = -1;
  std::filesystem::path temporary_;
  std::filesystem::path target_;
  std::filesystem::path shown_;  // as the user gave it
};

// A new, empty file beside target (O_EXCL, a name no one else uses), open for reading and
// writing; -1 with errno set when it cannot be made.
int CreateBeside(const std::filesystem::path& target, std::filesystem::path& created);

}  // namespace zlv
