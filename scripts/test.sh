#!/usr/bin/env bash
# Builds everything (warnings as errors) and runs the whole plain test suite: every unit, e2e
# and gui test, two per core. The quality gates (sanitizers, fuzz smoke) are scripts/gates.sh.
# Usage: scripts/test.sh [--quick] [CTEST ARGS...]   (--quick: the unit tests only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
labels=()
if [ "${1:-}" = "--quick" ]; then
  labels=(-L '^unit$')
  shift
fi
export ZLV_BUILD=${ZLV_BUILD:-$root/build}
start=$SECONDS
ZLV_WERROR=${ZLV_WERROR:-ON} "$root/scripts/setup.sh"
echo "test: set-up and build $((SECONDS - start)) s" >&2
source "$root/scripts/runtime-dir.sh"
source "$root/scripts/scratch-in-memory.sh"
trap 'rm -rf ${runtime:+"$runtime"}' EXIT
start=$SECONDS
# Two tests per core: the end-to-end tests spend most of their time waiting (on the simulator,
# on the pauses and stalls they provoke, on their child processes), not computing.
(cd "$ZLV_BUILD" && ctest --output-on-failure -j"${ZLV_JOBS:-$(($(nproc) * 2))}" "${labels[@]}" "$@")
echo "test: suite $((SECONDS - start)) s" >&2
