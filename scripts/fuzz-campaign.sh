#!/usr/bin/env bash
# A long fuzzing campaign beside other work: every target in turn for MINUTES (default 10) on
# one core at low priority, ROUNDS times (default 1), each on a corpus that lives on between
# runs and sessions (grown from the committed seeds). Every run appends one line to the log;
# --report sums the log per target: CPU time, executions, corpus size and findings. The CPU
# time is the fuzzer's own (user + system, from /usr/bin/time), so a run that shared its core
# counts only what it got. Lines written before that column existed hold wall time only, which
# says nothing of the CPU a low-priority run got beside a build: they are summed apart.
# Usage: scripts/fuzz-campaign.sh [--minutes M] [--rounds N] [TARGET...]
#        scripts/fuzz-campaign.sh --report
# Files: $ZLV_FUZZ_CAMPAIGN (default build-fuzz/campaign): TARGET/ the corpus, crashes/TARGET/
# the inputs that failed, log.tsv (date, target, wall seconds, executions, corpus files, exit
# code, CPU seconds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZLV_FUZZ_BUILD:-$root/build-fuzz}
campaign=${ZLV_FUZZ_CAMPAIGN:-$build/campaign}
log=$campaign/log.tsv

if [ "${1:-}" = --report ]; then
  [ -f "$log" ] || { echo "fuzz-campaign: no runs yet ($log)" >&2; exit 1; }
  printf '%-28s %9s %13s %14s %8s %9s\n' target cpu-min wall-min-only executions corpus \
    findings
  awk -F'\t' '{ if (NF >= 7) s[$2] += $7; else w[$2] += $3
      e[$2] += $4; c[$2] = $5; if ($6 != 0) f[$2]++ }
    END { for (t in e) printf "%-28s %9.1f %13.1f %14d %8d %9d\n", t, s[t] / 60, w[t] / 60,
      e[t], c[t], f[t] }' \
    "$log" | sort
  exit 0
fi

minutes=10
rounds=1
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) break ;;
  esac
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
for ((round = 1; round <= rounds; round++)); do
  for t in "${targets[@]}"; do
    seeds="$root/fuzz/corpus/${t#fuzz_}"
    [ -d "$seeds" ] || seeds="$root/fuzz/corpus/${t#fuzz_scrape_}"
    mkdir -p "$campaign/$t" "$campaign/crashes/$t"
    # The target's own scratch files (TMPDIR). The scrape targets write every input to a file
    # as a run does; on a disk that is I/O wait, CPU time the fuzzer does not get.
    scratch=$(mktemp -d -p "$scratch_root")
    echo "fuzz-campaign: round $round, $t for $minutes min" >&2
    start=$(date +%s)
    status=0
    TMPDIR=$scratch nice -n 15 /usr/bin/time -f '%U %S' -o "$scratch.cpu" \
      "$build/bin/$t" -max_total_time=$((minutes * 60)) \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$campaign/crashes/$t/" \
      "$campaign/$t" "$seeds" >"$scratch.log" 2>&1 || status=$?
    seconds=$(($(date +%s) - start))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch.log" | tail -n 1)
    files=$(find "$campaign/$t" -type f | wc -l)
    cpu=$(awk '/^[0-9.]+ [0-9.]+$/ { printf "%d", $1 + $2 }' "$scratch.cpu")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$t" "$seconds" "${runs:-0}" \
      "$files" "$status" "${cpu:-0}" >>"$log"
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$scratch.log" >&2
      echo "fuzz-campaign: $t FOUND A FAILURE (kept in $campaign/crashes/$t)" >&2
    fi
    rm -rf "$scratch" "$scratch.log" "$scratch.cpu"
  done
done
"$0" --report
