// The exit codes of zelvino-cli (a fixed contract).
#pragma once

namespace zlv::cli {

inline constexpr int kExitRows = 0;         // finished with rows
inline constexpr int kExitNothing = 1;      // finished, nothing found
inline constexpr int kExitUsage = 2;        // bad usage or selection
inline constexpr int kExitFailed = 3;       // could not start, or failed (database, file, settings)
inline constexpr int kExitCancelled = 130;  // cancelled with Ctrl-C
inline constexpr int kExitCitiesListed = 1;  // rebuild-postal: committed, err.txt lists cities

}  // namespace zlv::cli
