// The subcommands of zelvino-cli. Each takes the arguments after its name and returns the
// exit code (cli/exit_codes.h).
#pragma once

#include <string>
#include <vector>

namespace zlv::cli {

int RunCommand(const std::vector<std::string>& args);
int AreasCommand(const std::vector<std::string>& args);
int RebuildPostalCommand(const std::vector<std::string>& args);
int UpdateDataCommand(const std::vector<std::string>& args);
int RecoverDataCommand(const std::vector<std::string>& args);
int ConfigCommand(const std::vector<std::string>& args);
int GenresCommand(const std::vector<std::string>& args);

}  // namespace zlv::cli
