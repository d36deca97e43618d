// Where zelvino-cli finds db/: --home, or the folder of the executable as the window does.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zlv::cli {

std::filesystem::path ProgramFolder(const std::optional<std::string>& home);

}  // namespace zlv::cli
