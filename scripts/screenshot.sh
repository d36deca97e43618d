#!/usr/bin/env bash
# Photographs the window against the simulator under a virtual X server. By default the window
# in the middle of a run, for the documentation; with --manual, the window beside the manual
# its help button opens; with --scenes, the open area drop-down, the settings 取得開始 opens
# without a portal, the save dialog and its overwrite question, a workbook run's end message,
# into a folder. A window manager (openbox), when
# installed, draws the title bars.
# Usage: scripts/screenshot.sh [PNG]            (default docs/window.png)
#        scripts/screenshot.sh --manual [PNG]   (default docs/manual.png)
#        scripts/screenshot.sh --waiting [PNG]  (default docs/window-waiting.png)
#        scripts/screenshot.sh --failure [PNG]  (default docs/failure-box.png)
#        scripts/screenshot.sh --first-start [PNG]  (default docs/window-first-start.png)
#        scripts/screenshot.sh --scenes DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZLV_BUILD:-$root/build}
if [ "${1:-}" = "--scenes" ]; then
  [ -n "${2:-}" ] || { echo "usage: scripts/screenshot.sh --scenes DIR" >&2; exit 2; }
  mkdir -p "$2"
  export ZLV_SCREENSHOT_DIR=$(realpath "$2")
  # A Japanese desktop: the save dialog's sizes and dates follow the system's locale.
  export LANG=ja_JP.UTF-8
  scene=Scenes
  shown=$ZLV_SCREENSHOT_DIR
elif [ "${1:-}" = "--first-start" ]; then
  export ZLV_SCREENSHOT=$(realpath -m "${2:-$root/docs/window-first-start.png}")
  scene=FirstStart
  shown=$ZLV_SCREENSHOT
elif [ "${1:-}" = "--failure" ]; then
  export ZLV_SCREENSHOT=$(realpath -m "${2:-$root/docs/failure-box.png}")
  scene=Failure
  shown=$ZLV_SCREENSHOT
elif [ "${1:-}" = "--waiting" ]; then
  export ZLV_SCREENSHOT=$(realpath -m "${2:-$root/docs/window-waiting.png}")
  scene=Waiting
  shown=$ZLV_SCREENSHOT
elif [ "${1:-}" = "--manual" ]; then
  export ZLV_SCREENSHOT=$(realpath -m "${2:-$root/docs/manual.png}")
  scene=Manual
  shown=$ZLV_SCREENSHOT
else
  export ZLV_SCREENSHOT=$(realpath -m "${1:-$root/docs/window.png}")
  scene=MidRun
  shown=$ZLV_SCREENSHOT
fi
command -v import >/dev/null || { echo "screenshot: needs ImageMagick's import (apt-get install imagemagick)" >&2; exit 3; }
"$root/scripts/setup.sh"
flock "${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}" cmake --build "$build" --target window_screenshot
source "$root/scripts/runtime-dir.sh"
trap 'rm -rf ${runtime:+"$runtime"}' EXIT
wm=$(command -v openbox || true)
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  [ -n "$1" ] && { "$1" & sleep 1; }
  "$2" --gtest_filter="WindowScreenshot.$3"' screenshot "$wm" "$build/bin/window_screenshot" "$scene"
echo "screenshot: $shown" >&2
