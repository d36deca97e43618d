// Where zelvino-cli finds db/: --home, or the program-folder rule the window follows too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zlv::cli {

// Says on stderr why the user's data folder could not be seeded, when that happened.
std::filesystem::path ProgramFolderPath(const std::optional<std::string>& home);

}  // namespace zlv::cli
