#!/usr/bin/env bash
# What a run costs against hostile answers: for each fault of the simulator's grammar, one
# zelvino-cli run of 千代田区 (all genres, PauseScale=0) with the fault on the first answer of its
# kind. Prints a table: exit code, wall time, peak resident memory (GNU time), the largest
# scratch file seen (polled every 20 ms), whether the CSV holds only whole records, and the
# run's message at its end (the pages it could not read, or its end line). Then the time from Ctrl-C to the end of a run stuck in a drip-fed answer.
# Usage: bench/hostile/run.sh [BUILD]   (default build; needs zelvino-cli, zlv-sim, the database)
# Environment: ZLV_HOSTILE_CASES (a subset of the case names), ZLV_REQUEST_SECONDS (default 20:
# the drip case costs that much).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build}/bin
requestSeconds=${ZLV_REQUEST_SECONDS:-20}
source "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT

cases=(
  "none|"
  "listing-256MiB|path=/search/delivery/:huge256*1"
  "listing-2GiB|path=/search/delivery/:huge2048*1"
  "address-512MiB-line|path=/addr/:huge512*1"
  "listing-endless|path=/search/delivery/:endless*1"
  "listing-drip|path=/search/delivery/:drip*1"
  "listing-offsite-302|path=/search/delivery/:offsite*1"
  "address-offsite-307|path=/addr/:offsite307*1"
  "detail-nul|path=/shopDetail/:nul"
  "listing-detail-formula|path=/search/delivery/:formula;path=/shopDetail/:formula"
)

# Every line after the header is 20 quoted values and ends in CR LF.
whole_records() {
  python3 - "$1" <<'PY'
import csv, sys
data = open(sys.argv[1], 'rb').read()
ok = data.endswith(b'\r\n') and all(len(r) == 20 for r in csv.reader(
    data.decode('cp932', 'replace').split('\r\n')[:-1]))
print('yes' if ok else 'NO')
PY
}

# What the run said at its end: the pages it could not read, else its end line.
end_message() {
  grep -m 1 -e '読み込めなかった' "$1" || grep -B 1 -m 1 -e '^取得の内訳' "$1" | head -n 1
}

# Runs one case in a fresh program folder: CASE-NAME FAULTS [ULIMIT-KB]
run_case() {
  local name=$1 faults=$2 limit=${3:-unlimited} dir=$work/$1 status=0
  start_sim_with_folder "$bin" "$dir/home" "$dir/sim" ${faults:+--faults "$faults"}
  printf 'RequestSeconds=%s\n' "$requestSeconds" >>"$dir/home/db/zlv.ini"
  : >"$dir/scratch"
  (while :; do stat -c %s "$dir/home/db/tmp.dat.part" "$dir/home/db/tmp.dat" 2>/dev/null \
    >>"$dir/scratch" || true; sleep 0.02; done) &
  local poller=$!
  local start
  start=$(date +%s.%N)
  (ulimit -v "$limit"; /usr/bin/time -v -o "$dir/time" "$bin/zelvino-cli" run --home "$dir/home" \
    --pref 13 --cities 千代田区 --all-genres --out "$dir/out.csv" 2>"$dir/stderr") || status=$?
  local wall
  wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  kill "$poller" 2>/dev/null || true
  wait "$poller" 2>/dev/null || true
  stop_sim
  local rss scratch
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")
  scratch=$(sort -n "$dir/scratch" | tail -n 1)
  printf '%-26s %4s %8.1f %8.1f %10s %6s  %s\n' "$name${3:+ (ulimit -v $3)}" "$status" "$wall" \
    "$(awk -v k="${rss:-0}" 'BEGIN { print k / 1024 }')" "${scratch:-0}" "$(whole_records "$dir/out.csv")" \
    "$(end_message "$dir/stderr" | cut -c1-160)"
}

printf '%-26s %4s %8s %8s %10s %6s  %s\n' answer exit wall-s peak-MB scratch-B whole last-message
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  if [ -n "${ZLV_HOSTILE_CASES:-}" ] && [[ " $ZLV_HOSTILE_CASES " != *" $name "* ]]; then continue; fi
  run_case "$name" "${entry#*|}"
done
if [ -z "${ZLV_HOSTILE_CASES:-}" ]; then
  run_case address-512MiB-line "path=/addr/:huge512*1" 2000000
fi

# Ctrl-C while the first listing drips in: the time from the signal to the end of the process.
dir=$work/cancel
start_sim_with_folder "$bin" "$dir/home" "$dir/sim" --faults "path=/search/delivery/:drip*1"
"$bin/zelvino-cli" run --home "$dir/home" --pref 13 --cities 千代田区 --all-genres \
  --out "$dir/out.csv" 2>"$dir/stderr" &
cli=$!
for _ in $(seq 500); do grep -q '=== FAULT drip' "$dir/sim/requests.log" 2>/dev/null && break; sleep 0.02; done
sleep 1
start=$(date +%s.%N)
kill -INT "$cli"
status=0
wait "$cli" || status=$?
ms=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%d", (b - a) * 1000 }')
echo "cancel: Ctrl-C during a drip-fed listing ended the run in $ms ms (exit $status);" \
  "scratch files left: $(ls "$dir/home/db" | grep -c tmp || true)"
stop_sim
