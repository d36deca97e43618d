#!/usr/bin/env bash
# Runs the command line of two builds against the same simulator (one seed, one port) and
# compares what must not differ between them: the Shift_JIS CSV, the request logs, the
# history and the exit codes; the UTF-8 and workbook runs' requests, history and exit codes.
# Usage: scripts/compare-runs.sh OLD_BIN_DIR NEW_BIN_DIR [WORK_DIR]
# (each BIN_DIR holds zelvino-cli; the simulator and the database are NEW_BIN_DIR's).
# ZLV_COMPARE_ONLY=PATTERN runs the cases whose name matches it (a shell pattern);
# ZLV_BUILD_LOCK=FILE holds that lock around each side's runs.
set -uo pipefail
old=$1 new=$2 work=${3:-$(mktemp -d)}
port=${ZLV_COMPARE_PORT:-48443}
sim_pid=
stop_sim() { [ -n "$sim_pid" ] && kill "$sim_pid" && wait "$sim_pid" 2>/dev/null; sim_pid=; }
trap stop_sim EXIT
start_sim() {  # $1: folder, $2: faults
  mkdir -p "$1"
  "$new/zlv-sim" --dir "$1" --port "$port" --db "$new/db/zlv_data.db" --seed 7 \
    ${2:+--faults "$2"} >"$1/root" 2>"$1/err" &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$1/root" ] && break; sleep 0.1; done
}
home_for() {  # $1: home, $2: sim folder
  mkdir -p "$1/db"
  cp "$new/db/zlv_data.db" "$1/db/"
  local root; root=$(head -1 "$2/root")
  printf '[Network]\nPortalRoot=%s\nPostalLookupRoot=%s\nPostalSiteRoot=%s\nCaFile=%s\nPauseScale=0\n' \
    "$root" "$root" "$root" "$2/ca.pem" >"$1/db/zlv.ini"
}
history() { sqlite3 "$1/db/zlv_data.db" 'select * from T00_DATA order by 1' 2>&1; }
failed=0
same() {  # $1: what, $2 $3: files
  if cmp -s "$2" "$3"; then echo "  same: $1"; else echo "  DIFFERENT: $1 ($2 $3)"; failed=1; fi
}
# case name, faults, then the run's arguments (OUT stands for the output file)
run_case() {
  local name=$1 faults=$2; shift 2
  # shellcheck disable=SC2053
  [[ $name == ${ZLV_COMPARE_ONLY:-*} ]] || return 0
  for side in old new; do
    local bin=${!side} dir=$work/$name/$side
    start_sim "$dir/sim" "$faults"
    home_for "$dir/home" "$dir/sim"
    local args=() a
    for a in "$@"; do args+=("${a//OUT/$dir/out}"); done
    # The shared build lock (when given) is held for one side's runs at a time.
    (
      [ -z "${ZLV_BUILD_LOCK:-}" ] || flock 9
      "$bin/zelvino-cli" run --home "$dir/home" "${args[@]}" >"$dir/stdout" 2>"$dir/stderr"
      echo $? >"$dir/exit"
      # A second run keeping the history: the shops of the first are not asked again.
      "$bin/zelvino-cli" run --home "$dir/home" --keep-history "${args[@]/%.csv/-2.csv}" \
        >"$dir/stdout2" 2>"$dir/stderr2"
      echo $? >>"$dir/exit"
    ) 9>"${ZLV_BUILD_LOCK:-/dev/null}"
    stop_sim
    history "$dir/home" >"$dir/history"
  done
  echo "$name:"
  local o=$work/$name/old n=$work/$name/new
  same "exit codes ($(tr '\n' ' ' <"$n/exit"))" "$o/exit" "$n/exit"
  same "request log" "$o/sim/requests.log" "$n/sim/requests.log"
  same "history" "$o/history" "$n/history"
  # What the user saw: progress and end messages, the folders and the seconds aside.
  for f in stderr stderr2 stdout; do
    sed "s|$o|DIR|g; /^時間: /d" "$o/$f" >"$o/$f.seen"
    sed "s|$n|DIR|g; /^時間: /d" "$n/$f" >"$n/$f.seen"
    same "$f" "$o/$f.seen" "$n/$f.seen"
  done
  for f in "$o"/out*.csv; do
    [ -e "$f" ] && [ "${name#sjis}" != "$name" ] && same "$(basename "$f")" "$f" "$n/$(basename "$f")"
  done
}
run_case sjis-tokyo "" --out OUT.csv --prefs 13 --all-genres
run_case sjis-cities "" --out OUT.csv --pref 13 --cities 千代田区,中央区,北区 --genres 0,3,13
run_case sjis-formula "path=/search/delivery/:formula;path=/shopDetail/:formula" \
  --out OUT.csv --pref 13 --cities 千代田区,中央区 --all-genres
run_case sjis-faults "rate=0.1:status503|cut|drop" --out OUT.csv --pref 13 --cities 港区 --all-genres
run_case utf8-tokyo "" --out OUT.csv --format csv-utf8 --prefs 13 --all-genres
run_case xlsx-cities "" --out OUT.xlsx --pref 13 --cities 千代田区,中央区 --all-genres
echo "work: $work"
exit $failed
