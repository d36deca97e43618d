#!/usr/bin/env bash
# The run's files as a careless or hostile user treats them, provoked for real against the
# simulator: one line per case with what the program said (exit code) and what became of the
# files. Run it on two builds to compare them.
# Usage: bench/files/cases.sh [BUILD]   (default build/)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build}/bin
source "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
wards=(--pref 13 --cities 千代田区,中央区 --all-genres)

start_sim "$bin/zlv-sim" "$work/sim" --db "$(reference_db "$bin")" --seed 7 >/dev/null || exit 1

# fresh NAME: a program folder of its own, pointed at the simulator without pauses.
fresh() {
  home=$work/$1
  fresh_folder "$bin" "$home" "$work/sim" 0
}
cli() { "$bin/zelvino-cli" "$@" 2>"$home/stderr"; echo $?; }
records() { [ -f "$1" ] && echo $(($(wc -l <"$1") - 1)) || echo "no file"; }
db_ok() { sqlite3 "$home/db/zlv_data.db" 'SELECT count(*) FROM T01_AREA' 2>/dev/null || echo "database damaged"; }
run_record() { sqlite3 "$home/db/zlv_data.db" 'SELECT count(*) FROM T90_RUN' 2>/dev/null || echo "?"; }
history() { sqlite3 "$home/db/zlv_data.db" 'SELECT count(*) FROM T00_DATA'; }
# interrupted: a run of the wards cancelled after a few records, at 3 % of the pauses.
interrupted() {
  sed -i 's/^PauseScale=.*/PauseScale=3\r/' "$home/db/zlv.ini"
  "$bin/zelvino-cli" run --home "$home" "${wards[@]}" --out "$home/out.csv" 2>/dev/null &
  local pid=$!
  for _ in $(seq 500); do [ "$(records "$home/out.csv")" -ge 3 ] 2>/dev/null && break; sleep 0.02; done
  kill -INT "$pid"
  wait "$pid" 2>/dev/null
  sed -i 's/^PauseScale=.*/PauseScale=0\r/' "$home/db/zlv.ini"
}
say() { printf '%s: %s\n' "$1" "$2"; }

fresh report-is-out
rc=$(cli run --home "$home" "${wards[@]}" --out "$home/a.csv" --report "$home/a.csv")
say "--report = --out" "exit $rc, a.csv: $(head -c 1 "$home/a.csv" 2>/dev/null | grep -q '{' && echo JSON || echo "$(records "$home/a.csv") records"), history $(history)"

fresh report-is-db
rc=$(cli run --home "$home" "${wards[@]}" --out "$home/a.csv" --report "$home/db/zlv_data.db")
say "--report db/zlv_data.db" "exit $rc, prefectures in the database: $(db_ok)"

fresh report-folder
interrupted
rc=$(cli run --home "$home" "${wards[@]}" --out "$home/a.csv" --report "$home/nowhere/r.json")
say "--report in a missing folder, an interrupted run before" "exit $rc, the interrupted run's record kept: $(run_record), a.csv: $(records "$home/a.csv")"

fresh out-link-to-null
ln -s /dev/null "$home/null.csv"
mkfifo "$home/pipe.csv"
rc=$(cli run --home "$home" "${wards[@]}" --out "$home/null.csv")
rc2=$(cli run --home "$home" "${wards[@]}" --out "$home/pipe.csv")
say "--out a link to /dev/null; --out a FIFO" "exit $rc, $rc2; link kept: $([ -L "$home/null.csv" ] && echo yes || echo no), FIFO kept: $([ -p "$home/pipe.csv" ] && echo yes || echo no)"

fresh resume-hardlink-db
interrupted
rm "$home/out.csv"
ln "$home/db/zlv_data.db" "$home/out.csv"
cp "$home/db/zlv_data.db" "$work/db-before"
rc=$(cli run --resume --home "$home")
say "--resume onto a hard link to the database" "exit $rc, database file $(cmp -s "$work/db-before" "$home/db/zlv_data.db" && echo unchanged || echo "written to: $(grep -c $'\r$' "$home/db/zlv_data.db") CSV lines in it")"

fresh lock-link
head -c 16000 /dev/urandom | base64 -w 100 | head -c 16000 >"$home/user.csv"
rm -f "$home/db/zlv.lock"
ln -s "$home/user.csv" "$home/db/zlv.lock"
rc=$(cli run --home "$home" --pref 13 --cities 千代田区 --genres 20 --out "$home/a.csv")
say "db/zlv.lock a symlink to a user's 16,000-byte file" "exit $rc, the user's file: $(stat -c %s "$home/user.csv") bytes"

fresh lock-deleted
sed -i 's/^PauseScale=.*/PauseScale=50\r/' "$home/db/zlv.ini"
"$bin/zelvino-cli" run --home "$home" "${wards[@]}" --out "$home/first.csv" 2>/dev/null &
first=$!
sleep 0.5
rm -f "$home/db/zlv.lock"
rc=$(cli run --home "$home" "${wards[@]}" --out "$home/second.csv")
kill -INT "$first"; wait "$first" 2>/dev/null
say "zlv.lock deleted during a run, a second run started" "second run: exit $rc ($(grep -o '使用中です' "$home/stderr" | head -n 1 || true))"

fresh resume-lf
interrupted
before=$(records "$home/out.csv")
sed -i 's/\r$//' "$home/out.csv"
rc=$(cli run --resume --home "$home")
say "--resume after the file was re-saved with LF line ends" "exit $rc, CR LF lines: $(grep -c $'\r$' "$home/out.csv"), LF lines: $(grep -vc $'\r$' "$home/out.csv") (had $before records)"

fresh resume-cut
interrupted
before=$(records "$home/out.csv")
head -n 2 "$home/out.csv" >"$home/cut" && cat "$home/cut" >"$home/out.csv"
rc=$(cli run --resume --home "$home")
say "--resume after records were deleted by hand" "exit $rc, records: $(records "$home/out.csv") (had $before)"

fresh record-999
interrupted
sqlite3 "$home/db/zlv_data.db" "UPDATE T90_RUN SET Selection='{\"prefectures\":[999],\"allGenres\":false,\"genres\":[999]}'"
rc=$(cli run --resume --home "$home")
say "--resume of a record edited to prefecture 999, genre 999" "exit $rc: $(tail -n 2 "$home/stderr" | head -c 160 | tr '\n' ' ')"

fresh out-typo
interrupted
rc=$(cli run --home "$home" "${wards[@]}" --out "$home/no-such-folder/a.csv")
rc2=$(cli run --resume --home "$home")
say "a mistyped --out folder over an interrupted run, then --resume" "exit $rc, then $rc2, records: $(records "$home/out.csv")"

fresh resume-moved
interrupted
mv "$home/out.csv" "$home/moved.csv"
rc=$(cli run --resume --home "$home")
way=$(grep -o 'zelvino-cli run --discard' "$home/stderr" | head -n 1)
rc2=$(cli run --discard --home "$home")
say "--resume after the file was moved away" "exit $rc (${way:-no way out}), --discard: exit $rc2, record: $(run_record)"

fresh out-deleted
sed -i 's/^PauseScale=.*/PauseScale=3\r/' "$home/db/zlv.ini"
"$bin/zelvino-cli" run --home "$home" "${wards[@]}" --out "$home/out.csv" 2>"$home/stderr" &
pid=$!
for _ in $(seq 500); do [ "$(records "$home/out.csv")" -ge 2 ] 2>/dev/null && break; sleep 0.02; done
at=$(records "$home/out.csv")
rm "$home/out.csv"
wait "$pid"
rc=$?
told=$(grep -o '取得中に削除されたか' "$home/stderr" | head -n 1)
say "the file deleted during a run" "exit $rc (${told:-not told}), records when deleted: $at, shops in the history: $(history)"

fresh out-emptied
sed -i 's/^PauseScale=.*/PauseScale=3\r/' "$home/db/zlv.ini"
"$bin/zelvino-cli" run --home "$home" "${wards[@]}" --out "$home/out.csv" 2>"$home/stderr" &
pid=$!
for _ in $(seq 500); do [ "$(records "$home/out.csv")" -ge 2 ] 2>/dev/null && break; sleep 0.02; done
: >"$home/out.csv"
wait "$pid"
rc=$?
told=$(grep -o 'ほかのプログラムで書き換えられました' "$home/stderr" | head -n 1)
say "the file emptied in place during a run" "exit $rc (${told:-not told}), bytes in the file: $(stat -c %s "$home/out.csv")"
