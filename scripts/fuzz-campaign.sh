#!/usr/bin/env bash
# A long fuzzing campaign beside other work: every target in turn for MINUTES (default 10) on
# one core at low priority, ROUNDS times (default 1), each on a corpus that lives on between
# runs and sessions (grown from the committed seeds). Every run appends one line to the log;
# --report sums the log per target: CPU time, executions, corpus size and findings. The CPU
# time is the fuzzer's own (user + system, from /usr/bin/time), so a run that shared its core
# counts only what it got. Lines written before that column existed hold wall time only, which
# says nothing of the CPU a low-priority run got beside a build: they are summed apart.
# With --cpu-minutes C each target instead runs on, in runs of at most MINUTES, until the log
# holds C minutes of its CPU time (those of earlier sessions included): --cpu-minutes 60 is
# the CPU-hour a target is owed before a release, however busy the machine was meanwhile.
# Usage: scripts/fuzz-campaign.sh [--minutes M] [--rounds N | --cpu-minutes C] [TARGET...]
#        scripts/fuzz-campaign.sh --report
# Files: $ZLV_FUZZ_CAMPAIGN (default build-fuzz/campaign): TARGET/ the corpus, crashes/TARGET/
# the inputs that failed, log.tsv (date, target, wall seconds, executions, corpus files, exit
# code, CPU seconds, and libFuzzer's coverage at the run's end: cov and ft).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZLV_FUZZ_BUILD:-$root/build-fuzz}
campaign=${ZLV_FUZZ_CAMPAIGN:-$build/campaign}
log=$campaign/log.tsv

if [ "${1:-}" = --report ]; then
  [ -f "$log" ] || { echo "fuzz-campaign: no runs yet ($log)" >&2; exit 1; }
  printf '%-28s %9s %13s %14s %8s %9s %6s %7s\n' target cpu-min wall-min-only executions \
    corpus findings cov ft
  awk -F'\t' '{ if (NF >= 7) s[$2] += $7; else w[$2] += $3
      e[$2] += $4; c[$2] = $5; if ($6 != 0) f[$2]++
      if (NF >= 9 && $8 != "") { cov[$2] = $8; ft[$2] = $9 } }
    END { for (t in e) printf "%-28s %9.1f %13.1f %14d %8d %9d %6s %7s\n", t, s[t] / 60,
      w[t] / 60, e[t], c[t], f[t], (t in cov) ? cov[t] : "-", (t in ft) ? ft[t] : "-" }' \
    "$log" | sort
  exit 0
fi

minutes=10
rounds=1
cpu_goal=
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --cpu-minutes) cpu_goal=$2; shift 2 ;;
    *) break ;;
  esac
done
for number in "$minutes" "$rounds" ${cpu_goal:+"$cpu_goal"}; do
  [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "fuzz-campaign: not a whole number: $number" >&2; exit 2; }
done
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
"$root/scripts/fuzz.sh" --build-only "${targets[@]}"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$campaign"
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=${TMPDIR:-/tmp}
# One run of target $1 for $2 minutes; its line appended to the log. False when it failed.
fuzz_once() {
  local t=$1 run_minutes=$2
  local seeds="$root/fuzz/corpus/${t#fuzz_}"
  [ -d "$seeds" ] || seeds="$root/fuzz/corpus/${t#fuzz_scrape_}"
  mkdir -p "$campaign/$t" "$campaign/crashes/$t"
  # The target's own scratch files (TMPDIR). The scrape targets write every input to a file
  # as a run does; on a disk that is I/O wait, CPU time the fuzzer does not get.
  local scratch
  scratch=$(mktemp -d -p "$scratch_root")
  echo "fuzz-campaign: $t for $run_minutes min" >&2
  local start status=0
  start=$(date +%s)
  TMPDIR=$scratch nice -n 15 /usr/bin/time -f '%U %S' -o "$scratch.cpu" \
    "$build/bin/$t" -max_total_time=$((run_minutes * 60)) \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$campaign/crashes/$t/" \
    "$campaign/$t" "$seeds" >"$scratch.log" 2>&1 || status=$?
  local seconds runs files cpu coverage
  seconds=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch.log" | tail -n 1)
  files=$(find "$campaign/$t" -type f | wc -l)
  cpu=$(awk '/^[0-9.]+ [0-9.]+$/ { printf "%d", $1 + $2 }' "$scratch.cpu")
  # The last status line's coverage: "#N DONE cov: X ft: Y ..." (or the last before a failure).
  coverage=$(awk '/^#[0-9]+[[:space:]].* cov: [0-9]+ ft: [0-9]+/ {
      for (i = 1; i < NF; i++) { if ($i == "cov:") c = $(i + 1); if ($i == "ft:") f = $(i + 1) } }
    END { printf "%s\t%s", c, f }' "$scratch.log")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$t" "$seconds" "${runs:-0}" \
    "$files" "$status" "${cpu:-0}" "$coverage" >>"$log"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$scratch.log" >&2
    echo "fuzz-campaign: $t FOUND A FAILURE (kept in $campaign/crashes/$t)" >&2
  fi
  rm -rf "$scratch" "$scratch.log" "$scratch.cpu"
  [ "$status" -eq 0 ]
}

# CPU seconds the log holds for target $1.
cpu_so_far() {
  [ -f "$log" ] || { echo 0; return; }
  awk -F'\t' -v t="$1" '$2 == t && NF >= 7 { s += $7 } END { printf "%d", s }' "$log"
}

if [ -n "$cpu_goal" ]; then
  for t in "${targets[@]}"; do
    while (( $(cpu_so_far "$t") < cpu_goal * 60 )); do
      left=$(( (cpu_goal * 60 - $(cpu_so_far "$t") + 59) / 60 ))
      fuzz_once "$t" $((left < minutes ? left : minutes)) || break
    done
  done
else
  for ((round = 1; round <= rounds; round++)); do
    for t in "${targets[@]}"; do
      echo "fuzz-campaign: round $round" >&2
      fuzz_once "$t" "$minutes" || true
    done
  done
fi
"$0" --report
