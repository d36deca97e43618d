// The --report file of a run: checked before the run starts (so that a path that cannot take
// it is found out while nothing has changed), written at the end under a temporary name in its
// target's folder and renamed onto the target.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/file_identity.h"
#include "common/program_files.h"

namespace zlv {

class ReportFile {
 public:
  // Checks path (a regular file or nothing yet; not one of the folder's own files; not the
  // output file) and that its folder takes a new file. The problem (UTF-8, for the user) when
  // it cannot; empty when ready.
  std::string Prepare(const ProgramFolder& folder, const std::filesystem::path& path,
                      const FileIdentity& outputFile);
  bool Ready() const { return !target_.empty(); }
  // Writes text to a new file beside the target, syncs it and renames it onto the target; the
  // problem when that failed (the target is then as it was).
  std::string Commit(const std::string& text);

 private:
  std::filesystem::path target_;  // links resolved
  std::filesystem::path shown_;   // as the user gave it
};

// A new, empty file beside target (O_EXCL, a name no one else uses), open for reading and
// writing; -1 with errno set when it cannot be made. beforeCreate, when given, is told each
// name before it is tried.
int CreateBeside(const std::filesystem::path& target, std::filesystem::path& created,
                 const std::function<void(const std::string&)>& beforeCreate = {});

}  // namespace zlv
