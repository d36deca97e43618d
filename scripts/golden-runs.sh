#!/usr/bin/env bash
# Records what a fixed set of runs against the simulator leaves behind, so that a change meant
# to keep behaviour can be checked byte for byte: for each case the CSV file, the request log
# (port numbers replaced), the output history rows, the exit code and the messages; and the
# simulator's ground truth for a few selections.
# Usage: scripts/golden-runs.sh OUTDIR [BUILD]
#        scripts/golden-runs.sh --compare BEFORE AFTER   (ports, the folders' own names and the
#        line of times aside)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --compare ]; then
  before=$(cd "${2:?before}" && pwd) after=$(cd "${3:?after}" && pwd) differ=0
  for f in "$before"/*; do
    b=$(basename "$f")
    # The line of times ("時間: …") is the machine's, never the same twice.
    if ! cmp -s <(sed -E "s#$before#OUT#g; s/127\.0\.0\.1:[0-9]+/127.0.0.1:PORT/g; /^時間: /d" "$f") \
      <(sed -E "s#$after#OUT#g; s/127\.0\.0\.1:[0-9]+/127.0.0.1:PORT/g; /^時間: /d" "$after/$b" 2>/dev/null); then
      echo "differs: $b"
      differ=1
    fi
  done
  echo "compared $(ls "$before" | wc -l) files" >&2
  exit "$differ"
fi
out=${1:?output folder}
build=${2:-${ZLV_BUILD:-$root/build}}
bin=$build/bin
. "$root/scripts/sim.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'kill $simpid 2>/dev/null || true; rm -rf "$work"' EXIT

normalise() { sed -E 's/127\.0\.0\.1:[0-9]+/127.0.0.1:PORT/g; s/localhost:[0-9]+/localhost:PORT/g'; }

# case NAME SEED FAULTS POSTAL(0/1) RUN-ARGS... ; a case named *-again reuses the previous home.
home=""
run_case() {
  local name=$1 seed=$2 faults=$3 postal=$4 simdir=$work/$1/sim
  shift 4
  start_sim "$bin/zlv-sim" "$simdir" --seed "$seed" ${faults:+--faults "$faults"}
  if [[ $name != *-again ]]; then
    home=$work/$name/home
    fresh_folder "$bin" "$home" "$simdir" 0
  else
    point_folder "$home" "$simdir" 0
  fi
  if [ "$postal" = 0 ]; then sed -i 's/^PostalLookupRoot=.*$/PostalLookupRoot=\r/' "$home/db/zlv.ini"; fi
  local rc=0
  "$bin/zelvino-cli" run --home "$home" --out "$out/$name.csv" "$@" >"$out/$name.stdout" \
    2>"$out/$name.stderr" || rc=$?
  echo "$rc" >"$out/$name.exit"
  kill "$simpid"
  wait "$simpid" 2>/dev/null || true
  normalise <"$simdir/requests.log" >"$out/$name.requests"
  sqlite3 "$home/db/zlv_data.db" 'SELECT * FROM T00_DATA ORDER BY rowid' >"$out/$name.history"
  [ -f "$home/err.txt" ] && cp "$home/err.txt" "$out/$name.err.txt"
  echo "$name: exit $rc, $(($(wc -l <"$out/$name.csv") - 1)) records" >&2
}

run_case wards 7 "" 1 --pref 13 --cities 千代田区,中央区,港区 --all-genres
run_case genres 7 "" 1 --pref 13 --cities 新宿区 --genres 20,3,13
run_case prefs 7 "" 1 --prefs 37,36 --genres 20
run_case nopostal 7 "" 0 --pref 13 --cities 千代田区 --all-genres
run_case history 7 "" 1 --pref 13 --cities 千代田区 --all-genres
run_case history-again 7 "" 1 --pref 13 --cities 千代田区,港区 --all-genres --keep-history
run_case faults 7 "path=/shopDetail/:status500*2;path=/shopDetail/:empty|drop|cut|garbage|slow*5;path=/PostanWs.aspx:status404|drop|empty|garbage*4;path=/search/delivery/:status503|empty|cut*3;path=/addr/:garbage|drop|status500*3" 1 \
  --pref 13 --cities 千代田区,中央区,港区 --all-genres
run_case seed3 3 "" 1 --prefs 13 --genres 20
run_case osaka 11 "" 1 --pref 27 --cities 大阪市北区,堺市堺区 --genres 0,1,2,3,4,5,8,13

# The ground truth the simulator states for a few selections.
truth() {
  local name=$1
  shift
  "$bin/zlv-sim" --truth --root https://127.0.0.1:PORT "$@" >"$out/truth-$name.csv"
}
truth tokyo-all --seed 7 --prefs 13 --all-genres
truth kansai --seed 5 --prefs 26,27,28 --genres 20,3
truth hokkaido --seed 9 --prefs 1 --all-genres --no-postal-lookup
truth okinawa --seed 2 --pref 47 --cities 那覇市 --genres 0,1,2,3,4,5,6,7,8,9,10
