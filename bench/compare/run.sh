#!/usr/bin/env bash
# Our page parsers against BeautifulSoup over lxml, on the same saved simulator pages: the
# listing and detail extraction the run does, timed side by side, printed with the ratio.
# Both extractions are also compared value by value (shop counts and IDs must be equal).
# Needs Debian's Python packages:  sudo apt-get install python3-bs4 python3-lxml
# Usage: bench/compare/run.sh [OURS_REPEAT [BS4_REPEAT]]      (defaults 20 and 3)
# Environment: ZLV_QUALITY_BUILD (default build-quality), ZLV_REFDATA_DIR, ZLV_BUILD_LOCK.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZLV_QUALITY_BUILD:-$root/build-quality}
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
ours_repeat=${1:-20}
bs4_repeat=${2:-3}

"$root/data/fetch-refdata.sh" "$refdata"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZLV_BUILD_BENCH=ON -DZLV_REFDATA_DIR="$refdata" >/dev/null
flock "$lock" cmake --build "$build" -j"$(nproc)" --target compare_pages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/compare_pages" save "$build/share/zelvino/zlv_data.db" "$work/pages"
"$build/bin/compare_pages" parse "$work/pages" "$work/ours.tsv" "$ours_repeat" | tee "$work/ours.txt"
/usr/bin/python3 "$root/bench/compare/bs4_extract.py" "$work/pages" "$work/bs4.tsv" \
  "$bs4_repeat" --against "$work/ours.tsv" | tee "$work/bs4.txt"
for kind in listing detail; do
  ours=$(awk -F'\t' -v k="$kind" '$1 == "ours" && $2 == k { print $5 + 0 }' "$work/ours.txt")
  bs4=$(awk -F'\t' -v k="$kind" '$1 == "bs4" && $2 == k { print $5 + 0 }' "$work/bs4.txt")
  awk -v k="$kind" -v o="$ours" -v b="$bs4" \
    'BEGIN { printf "ratio\t%s\tours %.1f MB/s, bs4+lxml %.1f MB/s: %.1fx\n", k, o, b, o / b }'
done
