#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 20) on a copy of its committed seed corpus, as many at once as the
# machine has cores (ZLV_JOBS).
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#        scripts/fuzz.sh --build-only [TARGET...]
# Environment: ZLV_REFDATA_DIR (default build/refdata, fetched when missing): the reference
# data the run record's target checks against, built into the fuzz build's own database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZLV_FUZZ_BUILD:-$root/build-fuzz}
build_only=false
if [ "${1:-}" = --build-only ]; then build_only=true; fi
seconds=${1:-20}
shift || true
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
"$root/data/fetch-refdata.sh" "$refdata"
# -O1 with line tables: the usual flags for libFuzzer targets, quicker to build than -O2 -g.
CXX=clang++ "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DZLV_BUILD_FUZZ=ON -DZLV_SANITIZE=address,undefined -DZLV_BUILD_GUI=OFF -DZLV_BUILD_SIM=OFF \
  -DZLV_BUILD_TESTS=OFF -DZLV_WERROR=ON \
  -DZLV_REFDATA_DIR="$refdata" -DZLV_REFDATA_MASTER="$refdata/package/master"
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
# Only the fuzzers (and the libraries they link); the build waits for any other build first.
flock "${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}" cmake --build "$build" -j"$(nproc)" \
  --target "${targets[@]}"
$build_only && exit 0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# One target for SECONDS on a copy of its seeds; its log's last lines when it fails.
fuzz_one() { # TARGET
  local t=$1 corpus work scratch status=0
  corpus="$root/fuzz/corpus/${t#fuzz_}"
  [ -d "$corpus" ] || corpus="$root/fuzz/corpus/${t#fuzz_scrape_}"
  work=$(mktemp -d)
  scratch=$(mktemp -d) # the targets' own scratch files (TMPDIR), removed with the run
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz: $t for ${seconds}s" >&2
  TMPDIR=$scratch "$build/bin/$t" -max_total_time="$seconds" -max_len=65536 \
    -print_final_stats=0 "$work" >"$work.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work.log" >&2
    echo "fuzz: $t FAILED" >&2
  else
    grep -E '^(Done [0-9]+ runs|#[0-9]+[[:space:]]+DONE)' "$work.log" | sed "s/^/fuzz: $t: /" >&2 || true
  fi
  rm -rf "$work" "$work.log" "$scratch"
  return "$status"
}
# As many targets at once as the machine has cores (each fuzzer is one process on one core).
jobs=${ZLV_JOBS:-$(nproc)}
failed=0
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
if ((failed)); then
  echo "fuzz: a target failed (its log above)" >&2
  exit 1
fi
echo "fuzz: all targets clean" >&2
