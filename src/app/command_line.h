// The window's command line: --help and --version only, answered before anything of Qt so that
// they work where no display can be reached.
#pragma once

#include <optional>

namespace Unizelvino {

// The exit code when the command line is answered here (help, version, a wrong argument), or
// nothing when the window is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv);

}  // namespace Unizelvino
