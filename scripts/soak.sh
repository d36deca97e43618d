#!/usr/bin/env bash
# Soak run: zelvino-cli against zlv-sim with PauseScale=0 and 5 % of all requests failing at
# random (zlv-sim --faults 'rate=0.05': status 500, empty body, dropped connection, body cut
# short, random bytes), all genres, over two selections of different size:
#   N   愛知県                      (2,623 shops in the simulator's truth, seed 7)
#   2N  愛知県, 埼玉県, 千葉県      (5,405 shops)
# Each run must finish (exit 0) within its time limit, and bench/soak/soak_check must accept
# it: the requests are exactly the run's walk given which answers failed; no shop twice; the
# shops written are exactly those reachable through listings that did not fail; each record
# equals the truth's, its listing-only record (detail page failed) or the truth without
# 郵便番号 (postal answer failed). Peak resident memory (GNU time) is printed for both and
# must be flat: the 2N run's peak at most 10 % above the N run's.
# Usage: scripts/soak.sh            Needs GNU time (package time, installed by setup.sh).
# Environment: ZLV_QUALITY_BUILD (default build-quality), ZLV_REFDATA_DIR, ZLV_SOAK_FAULTS
# (default rate=0.05), ZLV_SOAK_TIMEOUT (seconds per run, default 1800), ZLV_BUILD_LOCK.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZLV_QUALITY_BUILD:-$root/build-quality}
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
faults=${ZLV_SOAK_FAULTS:-rate=0.05}
limit=${ZLV_SOAK_TIMEOUT:-1800}
seed=7

"$root/data/fetch-refdata.sh" "$refdata"
"$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZLV_BUILD_BENCH=ON -DZLV_REFDATA_DIR="$refdata"
flock "$lock" cmake --build "$build" -j"$(nproc)" --target zelvino-cli zlv-sim zlv_database soak_check
bin=$build/bin

source "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT

# Runs one selection in a fresh program folder; leaves the peak RSS in KB in $work/NAME.rss.
soak() { # NAME PREFS
  local dir=$work/$1 url="" status=0
  start_sim_with_folder "$bin" "$dir/home" "$dir/sim" --seed "$seed" --faults "$faults" || return 1
  url=$simurl
  local start=$SECONDS
  /usr/bin/time -v -o "$dir/time" timeout -s KILL "$limit" "$bin/zelvino-cli" run \
    --home "$dir/home" --prefs "$2" --all-genres --out "$dir/out.csv" 2>"$dir/stderr" || status=$?
  local seconds=$((SECONDS - start))
  stop_sim
  if [ "$status" -ne 0 ]; then
    tail -n 5 "$dir/stderr" >&2
    case $status in
      124 | 137) echo "soak: $1: no end within $limit s (hang)" >&2 ;;
      *) echo "soak: $1: zelvino-cli exited $status" >&2 ;;
    esac
    return 1
  fi
  "$bin/soak_check" --db "$(reference_db "$bin")" --seed "$seed" --root "$url" --prefs "$2" \
    --log "$dir/sim/requests.log" --csv "$dir/out.csv" >&2
  local rss
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")
  echo "soak: $1 (--prefs $2): $seconds s, peak RSS $rss KB" >&2
  echo "$rss" >"$work/$1.rss"
}

soak N 23
soak 2N 23,11,12
small=$(cat "$work/N.rss")
large=$(cat "$work/2N.rss")
if [ $((large * 10)) -gt $((small * 11)) ]; then
  echo "soak: peak memory grows with the number of shops ($small KB -> $large KB)" >&2
  exit 1
fi
echo "soak: clean; peak RSS $small KB (N) and $large KB (2N)" >&2
