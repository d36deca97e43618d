#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs the whole test suite, then the quality gates:
# the suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a short run of every fuzzer (docs/quality.md).
# Usage: scripts/test.sh [--quick] [CTEST ARGS...]   (--quick: the plain suite only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
export ZLV_BUILD=${ZLV_BUILD:-$root/build}
ZLV_WERROR=${ZLV_WERROR:-ON} "$root/scripts/setup.sh"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
(cd "$ZLV_BUILD" && ctest --output-on-failure -j2 "$@")
[ "$quick" -eq 1 ] && exit 0

export ZLV_REFDATA_DIR=${ZLV_REFDATA_DIR:-$ZLV_BUILD/refdata}
"$root/scripts/sanitize.sh" all
"$root/scripts/fuzz.sh" "${ZLV_FUZZ_SECONDS:-20}"
