#!/usr/bin/env bash
# What a run costs beyond its own pauses, with the certificates real use trusts and with the
# simulator's alone, for one or more builds side by side (their runs alternate, so that a drift
# of the machine's speed touches each alike).
#
#   bench/run_costs.sh cost [-n RUNS] [BUILD...]   six Tokyo wards, two genres, PauseScale=0:
#       wall time, the client's CPU time (user + system, GNU time) and that CPU time over the
#       requests the run made (its --report), medians of RUNS runs (default 3)
#   bench/run_costs.sh pacing [BUILD...]           one Tokyo ward, one genre, PauseScale=100:
#       wall time over the floor, the sum of the fixed pauses its requests ask for (800 ms after
#       an address answer or a listing, 1000 ms after a detail page, 300 ms after a postal
#       answer, from the request counts of --report); from the simulator's timing file the
#       median time of one request (its connection accepted to its answer's last byte) and the
#       smallest gap between an answer's last byte and the next request's connection
#
# Trust "system": CaFile is the system bundle followed by the simulator's certificate, which
# costs what the default (an empty CaFile: libcurl's bundle) costs, the whole bundle being
# read; trust "sim": the simulator's certificate alone. Pacing is measured with "system".
# BUILD defaults to build; each needs bin/zelvino-cli and share/zelvino/zlv_data.db; the
# simulator is the last BUILD's bin/zlv-sim (it must know --timing), serving every build's runs.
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
sim=${builds[-1]}
start_sim "$sim/bin/zlv-sim" "$work/sim" --seed 7 --db "$(reference_db "$sim/bin")" \
  --timing "$work/timing"
cp "$work/sim/ca.pem" "$work/sim.pem"
cat "$bundle" "$work/sim/ca.pem" >"$work/system.pem"

# run BUILD TRUST SCALE SELECTION...: one zelvino-cli run in a fresh program folder; appends
# "build trust wall user sys requests pauses_ms measured_pause_s median_request_s
# smallest_gap_s" to $work/results (the last two from the run's lines of the timing file).
run() {
  local build=$1 trust=$2 scale=$3 home=$work/home timed
  shift 3
  rm -rf "$home"
  timed=$(wc -l <"$work/timing" 2>/dev/null || echo 0)
  fresh_folder "$build/bin" "$home" "$work/sim" "$scale" "$work/$trust.pem"
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$build/bin/zelvino-cli" run --home "$home" \
    --out "$home/out.csv" --report "$home/report.json" "$@" 2>"$work/stderr" ||
    { cat "$work/stderr" "$work/time" >&2; return 1; }
  read -r wall user sys <"$work/time"
  counts=$(/usr/bin/python3 -c '
import json, statistics, sys
r = json.load(open(sys.argv[1]))
pause = {"addressAnswers": 800, "listings": 800, "details": 1000, "postalLookups": 300}
tries = {k: v["made"] + v["retries"] for k, v in r["requests"].items()}
lines = [l.split("\t") for l in open(sys.argv[3]).read().splitlines()[int(sys.argv[4]):]]
lines.sort(key=lambda l: int(l[0]))
times = [float(l[3]) - float(l[1]) for l in lines]
gaps = [float(b[1]) - float(a[3]) for a, b in zip(lines, lines[1:])]
print(sum(v["made"] for v in r["requests"].values()),
      sum(tries[k] * pause[k] for k in tries) * int(sys.argv[2]) / 100,
      r["seconds"]["pauses"], statistics.median(times), min(gaps, default=0))' \
    "$home/report.json" "$scale" "$work/timing" "$timed")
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
    b, t, wall, user, sys_, req, *_ = line.split()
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
      run "$build" system 100 --pref 13 --cities 千代田区 --genres 20
    done
    # The goal: what the pauses do not hold is the requests themselves, wall - floor at most
    # requests x the median request + 0.5 s.
    /usr/bin/python3 - "$work/results" <<'PY'
import sys
print(f"{'build':<28}{'requests':>9}{'wall s':>9}{'floor s':>9}{'wall-floor':>11}{'ratio':>8}"
      f"{'waited s':>9}{'req ms':>8}{'bound s':>8}{'min gap ms':>11}")
for line in open(sys.argv[1]):
    b, _, wall, _, _, req, floor_ms, waited, median, gap = line.split()
    wall, floor = float(wall), float(floor_ms) / 1000
    bound = int(req) * float(median) + 0.5
    print(f"{b:<28}{req:>9}{wall:>9.2f}{floor:>9.2f}{wall - floor:>11.2f}{wall / floor:>8.4f}"
          f"{float(waited):>9.2f}{1000 * float(median):>8.1f}{bound:>8.2f}{1000 * float(gap):>11.1f}")
PY
    ;;
  *)
    echo "usage: bench/run_costs.sh cost|pacing [-n RUNS] [BUILD...]" >&2
    exit 2
    ;;
esac
