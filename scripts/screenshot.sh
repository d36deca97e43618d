#!/usr/bin/env bash
# Photographs the window in the middle of a run against the simulator, under a virtual X
# server, for the documentation. Usage: scripts/screenshot.sh [PNG]  (default docs/window.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$(realpath -m "${1:-$root/docs/window.png}")
build=${ZLV_BUILD:-$root/build}
command -v import >/dev/null || { echo "screenshot: needs ImageMagick's import (apt-get install imagemagick)" >&2; exit 3; }
"$root/scripts/setup.sh"
flock "${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}" cmake --build "$build" --target window_screenshot
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
ZLV_SCREENSHOT=$target QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/bin/window_screenshot"
echo "screenshot: $target" >&2
