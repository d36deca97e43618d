// The files of a program folder that the program itself reads and writes, and its programs:
// none of them may be chosen as a file the program writes (the output, the report), or a run
// would delete or overwrite it. Compared by identity, so that a hard link, a symlink or another
// spelling of one of them is found out as well.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/file_identity.h"
#include "common/program_files.h"

namespace zlv {

// Why chosen may not be written (UTF-8, for the user, role in front as in ResolveUserFile): it
// is one of the folder's own files (database and its journals, settings, lock note, scratch and
// error files; one not made yet by its folder and name) or, as an existing file, one of the
// programs (an executable file in the folder's root, or the running program). A problem chosen
// already carries is returned as it is. Empty when it may be written.
std::string OwnFileProblem(const ProgramFolder& folder, const UserFileTarget& chosen,
                           std::string_view role);

// The same test for the identity of a file already open (taken again after opening, so that a
// name swapped between the check and the open is still caught).
bool IsOwnFile(const ProgramFolder& folder, const FileIdentity& identity);

// OwnFileProblem for an output file given by path: resolved first, and refused as well when it
// cannot be written as a regular file.
std::string OwnFileProblem(const std::filesystem::path& programFolder,
                           const std::filesystem::path& outFile);

}  // namespace zlv
