#!/usr/bin/env bash
# What a run costs beyond its own pauses, with the certificates real use trusts and with the
# simulator's alone, for one or more builds side by side (their runs alternate, so that a drift
# of the machine's speed touches each alike).
#
#   bench/run_costs.sh cost [-n RUNS] [BUILD...]   six Tokyo wards, two genres, PauseScale=0:
#       wall time, the client's CPU time (user + system, GNU time) and that CPU time over the
#       requests the run made (its --report), medians of RUNS runs (default 3)
#   bench/run_costs.sh pacing [BUILD...]           two Tokyo wards, one genre, PauseScale=100:
#       wall time over the sum of the fixed pauses the run must make (800 ms after an address
#       answer or a listing, 1000 ms after a detail page, 300 ms after a postal answer)
#
# Trust "system": CaFile is the system bundle followed by the simulator's certificate, which
# costs what the default (an empty CaFile: libcurl's bundle) costs, the whole bundle being
# read; trust "sim": the simulator's certificate alone. Pacing is measured with "system".
# BUILD defaults to build; each needs bin/zelvino-cli, bin/zlv-sim and share/zelvino/zlv_data.db.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?cost or pacing}
shift
runs=3
while getopts n: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
builds=()
for b in "${@:-$root/build}"; do builds+=("$(cd "$b" && pwd)"); done
bundle=/etc/ssl/certs/ca-certificates.crt

. "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
start_sim "${builds[0]}/bin/zlv-sim" "$work/sim" --seed 7 --db "$(reference_db "${builds[0]}/bin")"
cp "$work/sim/ca.pem" "$work/sim.pem"
cat "$bundle" "$work/sim/ca.pem" >"$work/system.pem"

# run BUILD TRUST SCALE SELECTION...: one zelvino-cli run in a fresh program folder; appends
# "build trust wall user sys requests pauses_ms measured_pause_s" to $work/results.
run() {
  local build=$1 trust=$2 scale=$3 home=$work/home
  shift 3
  rm -rf "$home"
  fresh_folder "$build/bin" "$home" "$work/sim" "$scale" "$work/$trust.pem"
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$build/bin/zelvino-cli" run --home "$home" \
    --out "$home/out.csv" --report "$home/report.json" "$@" 2>"$work/stderr" ||
    { cat "$work/stderr" "$work/time" >&2; return 1; }
  read -r wall user sys <"$work/time"
  counts=$(/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
pause = {"addressAnswers": 800, "listings": 800, "details": 1000, "postalLookups": 300}
tries = {k: v["made"] + v["retries"] for k, v in r["requests"].items()}
print(sum(v["made"] for v in r["requests"].values()),
      sum(tries[k] * pause[k] for k in tries) * int(sys.argv[2]) / 100,
      r["seconds"]["pauses"])' "$home/report.json" "$scale")
  echo "$(basename "$(dirname "$build")")/$(basename "$build") $trust $wall $user $sys $counts" |
    tee -a "$work/results" >&2
}

case $mode in
  cost)
    for _ in $(seq "$runs"); do
      for build in "${builds[@]}"; do
        for trust in sim system; do
          run "$build" "$trust" 0 --pref 13 --cities 千代田区,中央区,港区,新宿区,文京区,台東区 \
            --genres 13,20
        done
      done
    done
    /usr/bin/python3 - "$work/results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    b, t, wall, user, sys_, req, _, _ = line.split()
    rows.setdefault((b, t), []).append((float(wall), float(user) + float(sys_), int(req)))
print(f"{'build':<28}{'trust':<8}{'requests':>9}{'wall s':>9}{'cpu s':>8}{'cpu ms/req':>12}")
per_request = {}
for (b, t), runs in rows.items():
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs)
    req = runs[0][2]
    per_request[(b, t)] = 1000 * cpu / req
    print(f"{b:<28}{t:<8}{req:>9}{wall:>9.2f}{cpu:>8.2f}{1000 * cpu / req:>12.2f}")
for b in dict.fromkeys(k[0] for k in rows):
    if (b, "sim") in per_request and (b, "system") in per_request:
        print(f"{b}: CPU per request, system / sim = "
              f"{per_request[(b, 'system')] / per_request[(b, 'sim')]:.2f}")
PY
    ;;
  pacing)
    for build in "${builds[@]}"; do
      run "$build" system 100 --pref 13 --cities 千代田区,中央区 --genres 20
    done
    /usr/bin/python3 - "$work/results" <<'PY'
import sys
print(f"{'build':<28}{'requests':>9}{'wall s':>9}{'pauses s':>10}{'overhead':>10}{'paused s':>10}")
for line in open(sys.argv[1]):
    b, _, wall, _, _, req, pauses_ms, measured = line.split()
    wall, pauses = float(wall), float(pauses_ms) / 1000
    print(f"{b:<28}{req:>9}{wall:>9.1f}{pauses:>10.1f}{100 * (wall / pauses - 1):>9.2f}%"
          f"{float(measured):>10.1f}")
PY
    ;;
  *)
    echo "usage: bench/run_costs.sh cost|pacing [-n RUNS] [BUILD...]" >&2
    exit 2
    ;;
esac
