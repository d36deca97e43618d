#!/usr/bin/env bash
# Kill test: zelvino-cli killed with SIGKILL at random moments of a run against zlv-sim
# (PauseScale=0, no faults), ROUNDS times (default 10). After every kill:
#   - the killed run's CSV parses as whole records: every line ends CR LF and is 20 quoted
#     values (an empty or missing file counts as whole: the kill came before the header);
#   - a rerun with --keep-history finishes, and its file is whole too;
#   - no shop is written twice within either file, and every record is the ground truth's
#     record for its shop;
#   - together the two files hold every shop of the truth: a shop goes into the history only
#     once its record is on the disk, so the rerun collects whatever the kill cut off. At most
#     one shop is in both files: one killed between its record and its history row.
# A first, uninterrupted run must equal the truth byte for byte; its time bounds the kills.
# Usage: scripts/kill-test.sh [ROUNDS]
# Environment: ZLV_QUALITY_BUILD (default build-quality), ZLV_REFDATA_DIR, ZLV_KILL_SEED
# (seed of the kill moments, default: the clock), ZLV_KEEP_WORK (keep the work folder),
# ZLV_BUILD_LOCK.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-10}
seed=${ZLV_KILL_SEED:-$(date +%s)}
selection=(--pref 13 --cities 千代田区,中央区,港区,新宿区,文京区,台東区 --all-genres)
name=kill-test
source "$root/scripts/kill-setup.sh"

fail() {
  echo "kill-test: round $1: $2" >&2
  exit 1
}

run() { # OUT [--keep-history]
  "$bin/zelvino-cli" run --home "$work/home" "${selection[@]}" --out "$@" 2>/dev/null
}

start=$(date +%s%N)
run "$work/full.csv" || fail 0 "uninterrupted run failed"
full_ms=$((($(date +%s%N) - start) / 1000000))
cmp -s "$work/full.csv" "$work/truth.csv" || fail 0 "uninterrupted run differs from the truth"
echo "kill-test: $shops shops, uninterrupted run ${full_ms} ms, kill seed $seed" >&2

RANDOM=$seed
for round in $(seq "$rounds"); do
  rm -f "$work/killed.csv" "$work/rerun.csv"
  moment=$(((RANDOM * 32768 + RANDOM) % full_ms + 1))
  # zelvino-cli itself in the background (not a subshell around it), so the kill reaches it.
  "$bin/zelvino-cli" run --home "$work/home" "${selection[@]}" --out "$work/killed.csv" 2>/dev/null &
  pid=$!
  sleep "$(printf '%d.%03d' $((moment / 1000)) $((moment % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  bad=$(broken_lines "$work/killed.csv")
  [ -z "$bad" ] || fail "$round" "killed file has broken lines: $bad"
  if [ -s "$work/killed.csv" ] && [ "$(head -n 1 "$work/killed.csv")" != "$(head -n 1 "$work/truth.csv")" ]; then
    fail "$round" "killed file does not start with the header"
  fi
  status=0
  run "$work/rerun.csv" --keep-history || status=$?
  [ "$status" -le 1 ] || fail "$round" "rerun exited $status"
  bad=$(broken_lines "$work/rerun.csv")
  [ -z "$bad" ] || fail "$round" "rerun file has broken lines: $bad"

  touch "$work/killed.csv"
  tail -n +2 "$work/killed.csv" >"$work/records"
  tail -n +2 "$work/rerun.csv" >>"$work/records"
  for file in "$work/killed.csv" "$work/rerun.csv"; do
    twice=$(tail -n +2 "$file" | cut -d'"' -f2 | sort | uniq -d | head -n 3)
    [ -z "$twice" ] || fail "$round" "written twice in $(basename "$file"): $twice"
  done
  both=$(cut -d'"' -f2 "$work/records" | sort | uniq -d | wc -l)
  [ "$both" -le 1 ] || fail "$round" "$both shops in both files"
  foreign=$(grep -Fxvc -f "$work/truth.csv" "$work/records" || true)
  [ "$foreign" -eq 0 ] || fail "$round" "$foreign records differ from the truth"
  killed_rows=$(($(wc -l <"$work/killed.csv") > 0 ? $(wc -l <"$work/killed.csv") - 1 : 0))
  distinct=$(cut -d'"' -f2 "$work/records" | sort -u | wc -l)
  [ "$distinct" -eq "$shops" ] || fail "$round" "only $distinct of $shops shops written"
  echo "kill-test: round $round: killed at ${moment} ms with $killed_rows records;" \
    "rerun added $(($(wc -l <"$work/records") - killed_rows)); $both in both files; none lost" >&2
done
echo "kill-test: $rounds rounds clean" >&2
