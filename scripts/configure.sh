#!/usr/bin/env bash
# Configures a build tree with Ninja and ccache: scripts/configure.sh DIR [CMAKE OPTION...]
# (the compiler from CXX, as cmake takes it). A tree an older set-up configured for Make is
# configured afresh; what else lies in the folder (the reference data) stays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
