#!/usr/bin/env bash
# The run's CSV writer beside Python's csv module writing the same rows in cp932: the records
# of the simulator's ground truth (Tokyo, all genres, seed 7) repeated to ROWS rows, written
# REPEAT times by each; the medians, the ratio, and a comparison of the files.
# With several build folders, each build's writer is timed in turn on the same rows, each beside
# a run of Python's of its own.
# Usage: bench/csv/run.sh [-r ROWS] [-n REPEAT] [BUILD...]   (default: build; 50000 rows, 5 times)
# Each build needs the csv_writer target (configured with -DZLV_BUILD_BENCH=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rows=50000 repeat=5
while getopts r:n: opt; do
  case $opt in
    r) rows=$OPTARG ;;
    n) repeat=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
builds=("$@")
((${#builds[@]})) || builds=("$root/build")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

first=${builds[0]}
"$first/bin/csv_writer" rows "$first/share/zelvino/zlv_data.db" "$work/raw.tsv" "$work/final.tsv" "$rows"
for build in "${builds[@]}"; do
  # Python again beside each build, so that a drift of the machine's speed touches both alike.
  python=$(/usr/bin/python3 "$root/bench/csv/python_writer.py" "$work/final.tsv" \
    "$work/python.csv" "$repeat")
  ours=$("$build/bin/csv_writer" write "$work/raw.tsv" "$work/ours.csv" "$repeat")
  # Python's cp932 encoder writes a few IBM-extension kanji (e.g. 髙) by their NEC-selected
  # codes, so the files are compared as text when their bytes differ.
  same="identical bytes"
  if ! cmp -s "$work/ours.csv" "$work/python.csv"; then
    same="the same text"
    /usr/bin/python3 -c 'import sys; a, b = (open(f, "rb").read().decode("cp932") for f in sys.argv[1:])
sys.exit(a != b)' "$work/ours.csv" "$work/python.csv" || same=DIFFERENT
  fi
  awk -v b="$build" -v o="$ours" -v p="$python" -v s="$same" 'BEGIN {
    split(o, a, "median "); split(p, q, "median ")
    printf "%s: %s\npython csv: %s\n  speed ours/python %.2fx, file %s\n", b, o, p, q[2] / a[2], s
  }'
done
