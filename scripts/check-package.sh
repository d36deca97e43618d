#!/usr/bin/env bash
# Checks a built package as a user meets it (the package gate of scripts/gates.sh). Unpacked
# into a temporary root: exactly the listed files, the icons' sizes, a database with every
# area and no history, both --version answers; then a user with an empty home: the first
# start seeds the user's folder from the shipped database, a short run against the simulator
# writes the file the simulator's ground truth expects, and the window starts on that folder.
# Last the man pages in both languages rendered without a warning, and the validators:
# desktop-file-validate, appstreamcli and lintian over the source and the binary package (no
# error, no warning).
# Usage: scripts/check-package.sh DEB ZLV-SIM
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:?package file}
sim=${2:?zlv-sim executable}
tmp=$(mktemp -d)
simpid="" windowpid=""
cleanup() {
  local pid
  set +e
  for pid in $simpid $windowpid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

dpkg-deb -x "$deb" "$tmp/root"
usr=$tmp/root/usr
db=$usr/share/zelvino/zlv_data.db

# Neither the simulator, the tests nor the build's tools.
expected="./usr/bin/zelvino
./usr/bin/zelvino-cli
./usr/share/applications/zelvino.desktop
./usr/share/doc/zelvino/changelog.Debian.gz
./usr/share/doc/zelvino/copyright
./usr/share/icons/hicolor/256x256/apps/zelvino.png
./usr/share/icons/hicolor/48x48/apps/zelvino.png
./usr/share/icons/hicolor/scalable/apps/zelvino.svg
./usr/share/lintian/overrides/zelvino
./usr/share/man/ja/man1/zelvino-cli.1.gz
./usr/share/man/ja/man1/zelvino.1.gz
./usr/share/man/man1/zelvino-cli.1.gz
./usr/share/man/man1/zelvino.1.gz
./usr/share/metainfo/org.example.zelvino.metainfo.xml
./usr/share/zelvino/manual.html
./usr/share/zelvino/zlv_data.db"
actual=$(cd "$tmp/root" && find . ! -type d | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the files differ from the list:
$(diff <(echo "$expected") <(echo "$actual") || true)"

png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for size in 48 256; do
  actual=$(png_size "$usr/share/icons/hicolor/${size}x$size/apps/zelvino.png")
  [ "$actual" = "${size}x$size" ] || fail "the ${size}x$size icon is $actual"
done

counts=$(sqlite3 "$db" "SELECT (SELECT COUNT(*) FROM T01_AREA) || ' ' ||
  (SELECT COUNT(*) FROM T02_CITY) || ' ' || (SELECT COUNT(*) FROM T03_POST) || ' ' ||
  (SELECT COUNT(*) FROM T00_DATA)")
[ "$counts" = "47 1892 117189 0" ] || fail "the database holds $counts (areas cities codes history)"

version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}
[ "$("$usr/bin/zelvino-cli" --version)" = "zelvino-cli $version" ] || fail "zelvino-cli --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$usr/bin/zelvino" --version)" = \
  "zelvino $version" ] || fail "zelvino --version without a display"

# A user with an empty home; XDG_DATA_HOME apart from it, to see that it is the one taken.
home=$tmp/home
data=$tmp/home/data
folder=$data/zelvino
mkdir -p "$home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
# A command (env, which execs it: a background one's $! is the program's own).
as_user=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" XDG_DATA_HOME="$data"
  XDG_RUNTIME_DIR="$tmp/runtime")
"${as_user[@]}" "$usr/bin/zelvino-cli" areas >"$tmp/areas" || fail "zelvino-cli areas exited with $?"
[ "$(wc -l <"$tmp/areas")" = 47 ] && [ "$(head -n 1 "$tmp/areas")" = $'1\t北海道' ] ||
  fail "zelvino-cli areas listed: $(head -n 3 "$tmp/areas")"
cmp -s "$folder/db/zlv_data.db" "$db" || fail "the user's folder was not seeded with the shipped database"
[ ! -e "$home/.local" ] || fail "XDG_DATA_HOME was not taken"

# One small city, all genres, no pauses: two shops with this seed.
. "$root/scripts/sim.sh"
start_sim "$sim" "$tmp/sim" --db "$db" --seed 7 || fail "the simulator did not start"
point_folder "$folder" "$tmp/sim" 0
selection=(--pref 13 --cities 青ヶ島村 --all-genres)
"${as_user[@]}" "$usr/bin/zelvino-cli" run "${selection[@]}" --out "$tmp/out.csv" 2>"$tmp/run.err" ||
  fail "zelvino-cli run exited with $?: $(cat "$tmp/run.err")"
"$sim" --truth --root "$simurl" --db "$db" --seed 7 "${selection[@]}" >"$tmp/truth.csv"
cmp -s "$tmp/out.csv" "$tmp/truth.csv" || fail "the run's file differs from the ground truth"
records=$(($(wc -l <"$tmp/out.csv") - 1))
written=$(sqlite3 "$folder/db/zlv_data.db" "SELECT COUNT(*) FROM T00_DATA")
[ "$records" -gt 0 ] && [ "$written" = "$records" ] ||
  fail "$records records written, $written in the user's history"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM T00_DATA")" = 0 ] || fail "the shipped database was written"

# The window takes the same folder: its lock names it.
"${as_user[@]}" QT_QPA_PLATFORM=offscreen "$usr/bin/zelvino" 2>"$tmp/window.err" &
windowpid=$!
for _ in $(seq 100); do
  [ "$(cat "$folder/db/zlv.lock" 2>/dev/null)" = "window $windowpid" ] && break
  kill -0 "$windowpid" 2>/dev/null || fail "the window ended: $(cat "$tmp/window.err")"
  sleep 0.1
done
[ "$(cat "$folder/db/zlv.lock")" = "window $windowpid" ] || fail "the window did not lock $folder"

for page in "$usr"/share/man/man1/*.1.gz "$usr"/share/man/ja/man1/*.1.gz; do
  warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man could not render ${page#"$usr"/}"
  [ -z "$warnings" ] || fail "${page#"$usr"/} renders with warnings: $warnings"
done
desktop-file-validate "$usr/share/applications/zelvino.desktop" >&2 || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/org.example.zelvino.metainfo.xml" >&2 ||
  fail "appstreamcli validate"
# The source package the binary was built from lies beside it (scripts/package.sh).
dsc=${deb%_*}.dsc
[ -f "$dsc" ] || fail "no source package $(basename "$dsc") beside the package"
lintian --fail-on error,warning "$dsc" "$deb" >&2 || fail "lintian reports errors or warnings"
echo "package: $(basename "$deb") checked: $counts (areas cities codes history), $records records" \
  "equal to the ground truth" >&2
