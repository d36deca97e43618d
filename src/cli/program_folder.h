// Where zelvino-cli finds db/: --home, or the program-folder rule the window follows too.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zlv::cli {

// No program folder with a database could be found or made (the message says why and what to
// do): the command cannot run.
class ProgramFolderUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Says on stderr when the user's data folder could not be made the user's alone; throws
// ProgramFolderUnusable when it could not be found or seeded.
std::filesystem::path ProgramFolderPath(const std::optional<std::string>& home);

}  // namespace zlv::cli
