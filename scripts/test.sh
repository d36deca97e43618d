#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ZLV_BUILD=${ZLV_BUILD:-$root/build}
ZLV_WERROR=${ZLV_WERROR:-ON} "$root/scripts/setup.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
cd "$ZLV_BUILD"
ctest --output-on-failure -j2 "$@"
