#!/usr/bin/env bash
# Kill-and-resume proof: one run of six wards against zlv-sim (PauseScale=0) killed with
# SIGKILL at a random moment, then continued with `zelvino-cli run --resume`, which is itself
# killed at a random moment, KILLS times in all (default 10), then resumed to its end. Checks:
#   - the file is whole records all along (20 quoted values, CR LF);
#   - the final file holds every shop of an uninterrupted run, each record the truth's, each
#     shop exactly once: every kill is placed between a record and its history row (another
#     connection holds the database's write lock, the run writes its next record and waits on
#     the lock for that record's history row, and is killed there);
#   - no listing of a finished pair is asked for again: after each kill, the listings the run's
#     record holds (T91_RUN_LISTING) never appear among the next part's requests;
# and prints the requests the resumes made, against what starting over after each kill costs.
# Usage: scripts/kill-resume-test.sh [KILLS]
# Environment: ZLV_QUALITY_BUILD (default build-quality), ZLV_REFDATA_DIR, ZLV_KILL_SEED,
# ZLV_KEEP_WORK, ZLV_BUILD_LOCK, ZLV_KILL_FORMAT (csv, the default; csv-utf8: the same proof
# for the UTF-8 file against the truth of the page's own text; xlsx: the kills land between a
# record of the run's journal and its history row, the journal stays whole records, and the
# workbook the resumes end with has the very sheet of an uninterrupted run's workbook).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-10}
seed=${ZLV_KILL_SEED:-$(date +%s)}
selection=(--pref 13 --cities 千代田区,中央区,港区,新宿区,文京区,台東区 --all-genres)
format=${ZLV_KILL_FORMAT:-csv}
case $format in
  csv) truth_flags=() ;;
  csv-utf8 | xlsx) truth_flags=(--utf8) ;;
  *) echo "kill-resume: ZLV_KILL_FORMAT is csv, csv-utf8 or xlsx" >&2; exit 2 ;;
esac
ext=csv
[ "$format" != xlsx ] || ext=xlsx
name=kill-resume
source "$root/scripts/kill-setup.sh"
log=$work/sim/requests.log
# The file each record goes to as it is written: the output itself, or the workbook's journal.
run_file=$work/out.csv
[ "$format" != xlsx ] || run_file=$work/home/db/zlv_journal.csv
# A workbook's cells as its sheet holds them (every value an inline string).
sheet() { unzip -p "$1" xl/worksheets/sheet1.xml; }

fail() {
  echo "kill-resume: $1" >&2
  exit 1
}
requests_so_far() { grep -c '^=== REQUEST' "$log" || true; }
# Listing targets of the requests after the first N, one per line.
listings_after() {
  awk -v n="$1" '/^=== REQUEST/ { seq++ } seq > n && /^GET \/search\/delivery\// { print $2 }' "$log"
}

# Holds the database's write lock while the run writes its next record, so that the run waits
# on that record's history row, and kills it there. A run that meets the lock elsewhere first
# (a finished pair's record) gets it back for a moment and meets it again; after 3 s without a
# record the run is killed wherever it waits.
kill_after_next_record() {
  local pid=$1 size tries=0 grown=0 _
  coproc LOCK { sqlite3 -cmd '.timeout 5000' "$work/home/db/zlv_data.db"; }
  while [ "$tries" -lt 20 ] && [ "$grown" -eq 0 ] && kill -0 "$pid" 2>/dev/null; do
    echo "BEGIN IMMEDIATE; SELECT 'held';" >&"${LOCK[1]}"
    read -r -t 5 _ <&"${LOCK[0]}" || true
    size=$(stat -c %s "$run_file" 2>/dev/null || echo 0)
    for _ in $(seq 30); do
      [ "$(stat -c %s "$run_file" 2>/dev/null || echo 0)" = "$size" ] || { grown=1; break; }
      sleep 0.01
    done
    if [ "$grown" -eq 0 ]; then
      echo "ROLLBACK;" >&"${LOCK[1]}"
      sleep 0.2 # the run's busy wait must find the lock free to go on
    fi
    tries=$((tries + 1))
  done
  kill -KILL "$pid" 2>/dev/null || true
  [ "$grown" -eq 0 ] || echo "ROLLBACK;" >&"${LOCK[1]}"
  exec {LOCK[1]}>&-
  wait "$LOCK_PID" 2>/dev/null || true
  in_window=$((in_window + grown))
  return 0
}
in_window=0

start=$(date +%s%N)
"$bin/zelvino-cli" run --home "$work/home" "${selection[@]}" --format "$format" \
  --out "$work/full.$ext" 2>/dev/null ||
  fail "uninterrupted run failed"
full_ms=$((($(date +%s%N) - start) / 1000000))
if [ "$format" = xlsx ]; then
  rows=$(sheet "$work/full.xlsx" | grep -o '<row ' | wc -l)
  [ "$rows" -eq $((shops + 1)) ] || fail "uninterrupted workbook has $rows rows for $shops shops"
else
  cmp -s "$work/full.csv" "$work/truth.csv" || fail "uninterrupted run differs from the truth"
fi
full_requests=$(requests_so_far)
echo "kill-resume: $shops shops, uninterrupted run ${full_ms} ms, $full_requests requests, kill seed $seed" >&2

RANDOM=$seed
args=("${selection[@]}" --format "$format" --out "$work/out.$ext")
killed_parts=0  # requests the killed parts made: all lost again when starting over
killed=0
while :; do
  part_start=$(requests_so_far)
  # Within twice a fair share of the run, so that the kills spread over the whole run.
  moment=$(((RANDOM * 32768 + RANDOM) % (2 * full_ms / (kills + 1)) + 1))
  "$bin/zelvino-cli" run --home "$work/home" "${args[@]}" 2>/dev/null &
  pid=$!
  if [ "$killed" -lt "$kills" ]; then
    sleep "$(printf '%d.%03d' $((moment / 1000)) $((moment % 1000)))"
    kill_after_next_record "$pid"
  fi
  status=0
  wait "$pid" 2>/dev/null || status=$?
  bad=$(broken_lines "$run_file")
  [ -z "$bad" ] || fail "broken lines after part $((killed + 1)): $bad"
  if [ "$status" -ne 137 ]; then
    [ "$status" -eq 0 ] || fail "a part exited $status"
    break # the run reached its end
  fi
  killed=$((killed + 1))
  killed_parts=$((killed_parts + $(requests_so_far) - part_start))
  # The listings of finished pairs, as the record holds them: the next part must not ask again.
  sqlite3 "$work/home/db/zlv_data.db" "SELECT Path FROM T91_RUN_LISTING" |
    sed 's|^|/search/delivery/|; s|$|/?sortCol=recommend\&orderTyp=1|' | sort >"$work/finished"
  echo "$(requests_so_far)" >"$work/kill.$killed"
  cp "$work/finished" "$work/finished.$killed"
  args=(--resume)
done
total_requests=$(($(requests_so_far) - full_requests))

for k in $(seq "$killed"); do
  again=$(listings_after "$(cat "$work/kill.$k")" | sort | comm -12 - "$work/finished.$k" | head -n 3)
  [ -z "$again" ] || fail "after kill $k, listings of finished pairs asked again: $again"
done
if [ "$format" = xlsx ]; then
  [ ! -e "$run_file" ] || fail "the journal is still there after the run's end"
  sheet "$work/out.xlsx" | cmp -s - <(sheet "$work/full.xlsx") ||
    fail "the resumed workbook's cells differ from an uninterrupted run's"
  echo "kill-resume: $killed kills ($in_window between a journal record and its history row)," \
    "resumed to the end: the workbook's sheet equals an uninterrupted run's ($shops shops);" \
    "no finished pair's listing asked again" >&2
  exit 0
fi
tail -n +2 "$work/out.csv" >"$work/records"
foreign=$(grep -Fxvc -f "$work/truth.csv" "$work/records" || true)
[ "$foreign" -eq 0 ] || fail "$foreign records differ from the truth"
distinct=$(cut -d'"' -f2 "$work/records" | sort -u | wc -l)
[ "$distinct" -eq "$shops" ] || fail "only $distinct of $shops shops written"
twice=$(($(wc -l <"$work/records") - distinct))
[ "$twice" -eq 0 ] || fail "$twice shops written twice after $killed kills"
echo "kill-resume: $killed kills ($in_window between a record and its history row), resumed to" \
  "the end: every shop of the truth exactly once; no finished pair's listing asked again" >&2
echo "kill-resume: requests in all with --resume: $total_requests (an uninterrupted run:" \
  "$full_requests, so $((total_requests - full_requests)) more); starting over after each kill:" \
  "$((killed_parts + full_requests))" >&2
