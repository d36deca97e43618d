#include "cli/program_folder.h"

#include <system_error>

namespace zlv::cli {

std::filesystem::path ProgramFolder(const std::optional<std::string>& home) {
  if (home) return std::filesystem::path(*home);
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace zlv::cli
