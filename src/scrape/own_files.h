// The files of a program folder that the program itself reads and writes: none of them may be
// chosen as the output file, or a run would delete or overwrite it.
#pragma once

#include <filesystem>
#include <string>

namespace zlv {

// Why outFile may not be written (UTF-8, for the user): it is, links followed, one of the
// program folder's own files (database and its journals, settings, lock, scratch and error
// files, a program). Empty when it may.
std::string OwnFileProblem(const std::filesystem::path& programFolder,
                           const std::filesystem::path& outFile);

}  // namespace zlv
