#!/usr/bin/env bash
# Whole-country postal table rebuild against the simulator: time, and a row-for-row check
# against the table the set-up built from the reference data.
# Usage: bench/rebuild_postal.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin="$build/bin"
. "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
start_sim_with_folder "$bin" "$work/home" "$work/sim"
start=$(date +%s.%N)
"$bin/zelvino-cli" rebuild-postal --home "$work/home" 2> "$work/err.log" || { cat "$work/err.log"; exit 1; }
end=$(date +%s.%N)
tail -n 1 "$work/err.log"
query='SELECT AreaKey, CityKey, PostNum FROM T03_POST ORDER BY AreaKey, CityKey, ID'
if cmp -s <(sqlite3 "$(reference_db "$bin")" "$query") <(sqlite3 "$work/home/db/zlv_data.db" "$query"); then
  echo "rows: identical to the reference table ($(sqlite3 "$work/home/db/zlv_data.db" 'SELECT COUNT(*) FROM T03_POST') rows)"
else
  echo "rows: DIFFERENT from the reference table" >&2
  exit 1
fi
awk -v s="$start" -v e="$end" 'BEGIN { printf "time: %.1f s\n", e - s }'
