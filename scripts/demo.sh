#!/usr/bin/env bash
# The main job: builds everything, starts the local simulator of the three web services,
# points the program folder's settings at it and opens the window. Without a display the
# same job runs headless through zelvino-cli (東京都, ラーメン) and prints where the CSV is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ZLV_BUILD=${ZLV_BUILD:-$root/build}
"$root/scripts/setup.sh"
bin="$ZLV_BUILD/bin"
simdir="$ZLV_BUILD/sim-demo"
source "$root/scripts/sim.sh"
simpid=""
trap 'kill "$simpid" 2>/dev/null; wait "$simpid" 2>/dev/null || true' EXIT
start_sim "$bin/zlv-sim" "$simdir" --db "$(reference_db "$bin")" || exit 1
url=$simurl
# The real pauses (800/800/1000/300 ms) make a whole prefecture take hours; a demo runs at 5 %.
point_folder "$bin" "$simdir" "${ZLV_PAUSE_SCALE:-5}"
echo "demo: simulator at $url (log: $simdir/requests.log)" >&2

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/zelvino" ]; then
  echo "demo: opening the window; tick 東京都 and a genre, then press 取得開始" >&2
  "$bin/zelvino"
else
  out="$ZLV_BUILD/demo-東京都.csv"
  echo "demo: no display, running the same job headless into $out" >&2
  status=0
  "$bin/zelvino-cli" run --home "$bin" --prefs 13 --genres 20 --out "$out" || status=$?
  echo "demo: zelvino-cli exit code $status; CSV at $out" >&2
  [ "$status" -le 1 ]
fi
