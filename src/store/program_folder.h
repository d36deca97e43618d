// Which program folder (db/ with the database, settings, lock; the scratch and error files) a
// program works on, the same for the window and zelvino-cli:
//   1. the folder given with --home;
//   2. the executable's own folder when it holds db/zlv_data.db (the build tree, a copy carried
//      around on a stick);
//   3. the user's data folder $XDG_DATA_HOME/zelvino (~/.local/share/zelvino), seeded on first
//      start with the database installed beside the program (../share/zelvino/zlv_data.db);
//      made, with its db/, the user's alone (0700), also when an earlier start made it wider;
//   4. else the executable's folder, whose missing database each front end reports as before.
// Once seeded, the user's copy is the user's: it holds the output history, so a newer installed
// database never replaces it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zlv {

struct ProgramFolderSearch {
  std::optional<std::filesystem::path> home;  // --home
  std::filesystem::path executableFolder;
  std::string xdgDataHome;  // $XDG_DATA_HOME, "" when unset
  std::string userHome;     // $HOME, "" when unset
};

struct ProgramFolderChoice {
  std::filesystem::path folder;
  // Why no folder with a database could be found or made (UTF-8, for the user): the user's data
  // folder could not be seeded, or HOME is missing; empty otherwise.
  std::string problem;
  // Why the user's data folder could not be made the user's alone (UTF-8, for the user); the
  // folder is still used.
  std::string notice;
  // The problem is that there is no HOME to find the user's data folder under: each front end
  // adds what the user can do about it.
  bool homeMissing = false;
};

// This process's search: its executable's folder and its environment.
ProgramFolderSearch ProcessFolderSearch(std::optional<std::filesystem::path> home = std::nullopt);

// Picks the folder; seeds the user's data folder when that is the one picked, and takes others'
// rights away from it.
ProgramFolderChoice ChooseProgramFolder(const ProgramFolderSearch& search);

// The folder of the files installed with the program: ../share/zelvino from its executable
// (/usr/share/zelvino when installed, build/share/zelvino in a build tree).
std::filesystem::path InstalledDataFolder(const std::filesystem::path& executableFolder);

// The database installed with the program, in that folder.
std::filesystem::path ShippedDatabasePath(const std::filesystem::path& executableFolder);

// The database a folder starts from: the one installed with the program (in a build tree, the
// one as built); in a portable copy without share/, the one beside the executable, which is
// then that folder's own.
std::filesystem::path InstalledDatabase(const std::filesystem::path& executableFolder);

// The installed database a newer data version may be offered from: the shipped one, when
// programFolder is the user's data folder that ChooseProgramFolder picks for this search (so a
// copy of it); empty for --home, a build tree, a portable copy, or nothing installed.
std::filesystem::path InstalledDatabaseToCompare(const ProgramFolderSearch& search,
                                                 const std::filesystem::path& programFolder);

// $XDG_DATA_HOME/zelvino, or $HOME/.local/share/zelvino; empty when neither is usable.
std::filesystem::path UserDataFolder(const ProgramFolderSearch& search);

}  // namespace zlv
