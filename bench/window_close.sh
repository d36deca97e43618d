#!/usr/bin/env bash
# How long the window takes to end while the portal stalls: a simulator whose listing pages
# stall, the window with a run cancelled in the middle of such a request, then closed. Prints
# the time from the close to the window's end for each round, and for the last round the time
# from the close to the end of the process (the folder is free for the next start then).
# Usage: bench/window_close.sh [ROUNDS] [BUILD_DIR]   (default: 10 rounds, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-10}
build=$(cd "${2:-$root/build}" && pwd)
flock "${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}" cmake --build "$build" --target window_close_bench
work=$(mktemp -d)
simpid=""
trap '[ -n "$simpid" ] && kill "$simpid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
"$build/bin/zlv-sim" --dir "$work/sim" --db "$build/share/zelvino/zlv_data.db" \
  --faults 'path=/search/delivery/:stall' > "$work/sim.out" &
simpid=$!
url=""
for _ in $(seq 300); do url=$(head -n 1 "$work/sim.out"); [ -n "$url" ] && break; sleep 0.1; done
[ -n "$url" ] || { echo "window_close: the simulator did not start" >&2; exit 3; }
flock "${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}" \
  "$build/bin/window_close_bench" "$url" "$work/sim" "$rounds" > "$work/bench.out"
gone=$(date +%s%N)
grep '^round' "$work/bench.out" || true
closing=$(sed -n 's/^closing at //p' "$work/bench.out")
awk -v c="$closing" -v g="$gone" 'BEGIN { printf "last round: close to process gone %.1f ms\n", (g - c) / 1e6 }'
