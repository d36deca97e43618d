// zelvino-cli genres: the genre list of the window with the numbers --genres takes.
#include <cstdio>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "common/reference_lists.h"

namespace zlv::cli {

int GenresCommand(const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("余分な引数 '" + args.front() + "' があります");
  for (std::size_t i = 0; i < kGenres.size(); ++i)
    std::printf("%zu\t%.*s\n", i, static_cast<int>(kGenres[i].name.size()), kGenres[i].name.data());
  return std::fflush(stdout) == 0 ? kExitRows : kExitFailed;
}

}  // namespace zlv::cli
