#!/usr/bin/env bash
# What a run believes of the services' answers, provoked for real: error statuses, failures
# that could end as "nothing found", pages of another shape, and answers without end. One line
# per case with the exit code, the end message and what was written. Run it with two builds of
# zelvino-cli against one simulator (the newer build's, which has every fault kind).
# Usage: bench/answers/cases.sh [BUILD] [SIM-BUILD]   (defaults: build/ for both)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build}/bin
simbin=${2:-$root/build}/bin
source "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
ward=(--pref 13 --cities 千代田区 --all-genres)

# case NAME FAULTS [RUN-ARGS...]: a fresh program folder against a simulator with the faults.
run_case() {
  local name=$1 faults=$2
  shift 2
  local home=$work/$name
  start_sim_with_folder "$simbin" "$home" "$work/sim-$name" --seed 7 \
    ${faults:+--faults "$faults"} >/dev/null || exit 1
  [ -n "${extra_ini:-}" ] && printf '%s\r\n' "$extra_ini" >>"$home/db/zlv.ini"
  local start=$SECONDS rc=0
  /usr/bin/time -f '%M' -o "$work/$name.rss" "$bin/zelvino-cli" run --home "$home" "${@:-${ward[@]}}" \
    --out "$home/out.csv" 2>"$home/stderr" || rc=$?
  stop_sim
  local records history said
  records=$(($(wc -l <"$home/out.csv" 2>/dev/null || echo 1) - 1))
  history=$(sqlite3 "$home/db/zlv_data.db" 'SELECT count(*) FROM T00_DATA')
  said=$(grep -v '^\[' "$home/stderr" | grep -v '^郵便番号とジャンル' | head -n 1 | cut -c1-150)
  printf '%s: exit %s, %s records, history %s, %s s, peak %s MB: %s\n' "$name" "$rc" "$records" \
    "$history" $((SECONDS - start)) $(($(tail -n 1 "$work/$name.rss") / 1024)) "$said"
}

run_case every-detail-503 "path=/shopDetail/:status503"
run_case portal-503 "rate=1:status503"
run_case every-listing-500 "path=/search/delivery/:status500"
run_case address-garbage "path=/addr/:garbage"
run_case details-h3 "path=/shopDetail/:reshape"
run_case details-without-menu "path=/shopDetail/:reshapeNoMenu"
run_case listings-reshaped "path=/search/delivery/:reshapeListing"
extra_ini="StallSeconds=10" run_case trailer-flood "path=/shopDetail/:trailers*1"
