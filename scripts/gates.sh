#!/usr/bin/env bash
# The quality gates, each in a build tree of its own that builds only what it runs:
#   asan  the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   tsan  every thread hand-off under ThreadSanitizer, each on the smallest run that shows it
#         (build-tsan): the worker and its cancel, zelvino-cli's worker and main thread with
#         Ctrl-C, the HTTP client against a threaded TLS server, the simulator's connection
#         threads, and the window's runs (the worker's calls on the window's thread; cancel
#         and close during a run). Debian's Qt is not built with ThreadSanitizer: what its
#         libraries call themselves is ignored (scripts/tsan-uninstrumented.supp).
#   fuzz  every fuzzer for ZLV_FUZZ_SECONDS (default 10) on its seed corpus (scripts/fuzz.sh): a
#         smoke run that every seed still passes and a first round of mutations; the depth is
#         the campaign's (scripts/fuzz-campaign.sh, an hour of CPU per target)
#   package  the Debian package built twice by scripts/package.sh (debian/, dpkg-buildpackage):
#         the two must be byte-identical; then checked unpacked as a user meets it
#         (scripts/check-package.sh), against the simulator of the build tree (ZLV_BUILD)
# Any sanitizer report fails the gate (every sanitizer halts on its first report).
# Usage: scripts/gates.sh [asan|tsan|fuzz|package|all]        (default: all)
# Environment: ZLV_REFDATA_DIR (default build/refdata, fetched if missing), ZLV_BUILD_LOCK
# (builds and test runs hold this lock, so they never overlap another build on the machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
jobs=${ZLV_JOBS:-$(nproc)}

case "$mode" in asan | tsan | fuzz | package | all) ;; *)
  echo "usage: scripts/gates.sh [asan|tsan|fuzz|package|all]" >&2
  exit 2
  ;;
esac

"$root/data/fetch-refdata.sh" "$refdata"
source "$root/scripts/runtime-dir.sh"
source "$root/scripts/scratch-in-memory.sh"
export QT_QPA_PLATFORM=offscreen
# Every sanitizer report of every process, the test's children included (zlv-sim's stderr
# goes to a file of a temporary folder), lands here; the gate fails on any file.
reports=$(mktemp -d)
trap 'rm -rf "$reports" ${runtime:+"$runtime"}' EXIT

check_reports() { # GATE
  local file found=0
  for file in "$reports"/*; do
    [ -e "$file" ] || continue
    found=1
    echo "sanitize: $1: report in $(basename "$file"):" >&2
    head -n 60 "$file" >&2
  done
  rm -f "$reports"/*
  return "$found"
}

# Runs a command under the lock and reports its own time (waiting for the lock excluded).
locked() { # LABEL COMMAND...
  local label=$1
  shift
  flock "$lock" bash -c 'label=$1; shift; s=$SECONDS; "$@"; rc=$?
    echo "sanitize: $label: $((SECONDS - s)) s" >&2; exit $rc' _ "$label" "$@"
}

configure_and_build() { # DIR SANITIZERS TARGETS [CMAKE OPTION...]  (TARGETS: "" for all)
  local targets=()
  [ -n "$3" ] && read -ra targets <<<"--target $3"
  # -O1 with line tables only: what the sanitizers need for speed and readable reports, at a
  # fraction of a full optimised build with debug information. The tests' own code at -O0:
  # instrumented at -O1 a test file takes twice as long to compile, and the plain tree has
  # already compiled it with the optimiser's warnings.
  "$root/scripts/configure.sh" "$1" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g1" \
    -DZLV_TEST_CODE_FLAGS="-O0;-g1" -DZLV_SANITIZE="$2" -DZLV_WERROR=ON \
    -DZLV_REFDATA_DIR="$refdata" "${@:4}"
  locked "build $(basename "$1")" cmake --build "$1" -j"$jobs" "${targets[@]}"
}

run_asan() {
  local build=${ZLV_ASAN_BUILD:-$root/build-asan}
  configure_and_build "$build" address,undefined ""
  # Children (zelvino-cli, zlv-sim, zelvino) inherit these and fail their test on a report.
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:log_path=$reports/asan
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan
  local status=0
  # Two tests per core, as the plain suite runs: most of them wait on the programs they start.
  (cd "$build" && locked "asan suite" ctest --output-on-failure -j"$((jobs * 2))") || status=$?
  check_reports asan && [ "$status" -eq 0 ]
}

# Executable and GoogleTest filter of each threaded test group: the smallest tests that make
# each hand-off happen.
tsan_groups=(
  "run_tests MyThreadTest.*:WorkerWalkTest.*"
  # A whole run (worker, HTTP, progress, end), Ctrl-C mid-run, and a stalled request.
  "cli_tests CliRun.WithoutThePostalServiceNoCodeIsAskedFor:CliRun.CtrlC*:CliFaults.AStalled*:CliFaults.ACtrlC*"
  "common_tests HttpTest.*"
  "sim_tests SimEndpoints.*:SimFaults.*:SimLifecycle.*"
  # The window's runs and maintenance jobs: the worker's calls, cancel and close; the
  # connection check on Qt's pool, closed mid-request. Not SecondCopy (one thread, no worker)
  # nor the checks against the simulator: once Qt's QProcess has started a child,
  # ThreadSanitizer takes the test process for a forked child and stops it at its next thread.
  "app_tests RunTest.*:MaintenanceTest.*:ConnectionDialog.TheCheckRunsBeside*"
)

run_tsan() {
  local build=${ZLV_TSAN_BUILD:-$root/build-tsan}
  local group exe filter targets=""
  for group in "${tsan_groups[@]}"; do targets+=" ${group%% *}"; done
  configure_and_build "$build" thread "${targets# }" -DZLV_BUILD_GUI=ON
  local options="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"
  export TSAN_OPTIONS="$options:suppressions=$root/scripts/tsan-uninstrumented.supp"
  # The groups' GoogleTest filters as one CTest expression, so that their tests run two per
  # core, each in a process of its own, as the suites do (a "." stands for itself, a "*" for
  # anything). Only the groups' executables are built, so only their tests can match.
  local regex=""
  for group in "${tsan_groups[@]}"; do
    read -r exe filter <<<"$group"
    regex+="|${filter//:/|}"
  done
  regex=${regex#|}
  regex=${regex//./\\.}
  regex=${regex//\*/.*}
  local status=0
  (cd "$build" && locked "tsan tests" ctest --output-on-failure -j"$((jobs * 2))" -R "^($regex)\$") ||
    status=$?
  check_reports tsan && [ "$status" -eq 0 ]
}

run_package() {
  local build=${ZLV_BUILD:-$root/build} deb first
  # package.sh holds the lock for its own build. Built twice: the two must be byte-identical.
  deb=$(ZLV_REFDATA_DIR=$refdata "$root/scripts/package.sh")
  first=$(mktemp -d)
  cp "$deb" "$first/"
  deb=$(ZLV_REFDATA_DIR=$refdata "$root/scripts/package.sh")
  if ! cmp "$first/$(basename "$deb")" "$deb" >&2; then
    echo "package: two builds of one commit differ; the files that differ:" >&2
    mkdir "$first/a" "$first/b"
    dpkg-deb -R "$first/$(basename "$deb")" "$first/a"
    dpkg-deb -R "$deb" "$first/b"
    diff -rq "$first/a" "$first/b" >&2 || true
    rm -rf "$first"
    return 1
  fi
  rm -rf "$first"
  echo "package: two builds gave the same $(basename "$deb") ($(sha256sum "$deb" | cut -c1-16)…)" >&2
  # The simulator the check runs against, from the tree the tests build.
  [ -f "$build/CMakeCache.txt" ] ||
    "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZLV_REFDATA_DIR="$refdata"
  locked "build zlv-sim" cmake --build "$build" -j"$jobs" --target zlv-sim
  locked "package check" "$root/scripts/check-package.sh" "$deb" "$build/bin/zlv-sim"
}

start=$SECONDS
if [ "$mode" = asan ] || [ "$mode" = all ]; then
  run_asan
  echo "sanitize: asan suite clean ($((SECONDS - start)) s)" >&2
fi
if [ "$mode" = tsan ] || [ "$mode" = all ]; then
  t=$SECONDS
  run_tsan
  echo "sanitize: tsan threaded tests clean ($((SECONDS - t)) s)" >&2
fi
if [ "$mode" = fuzz ] || [ "$mode" = all ]; then
  t=$SECONDS
  "$root/scripts/fuzz.sh" "${ZLV_FUZZ_SECONDS:-10}"
  echo "gates: fuzz smoke $((SECONDS - t)) s" >&2
fi
if [ "$mode" = package ] || [ "$mode" = all ]; then
  t=$SECONDS
  run_package
  echo "gates: package checked ($((SECONDS - t)) s)" >&2
fi
echo "gates: all clean ($((SECONDS - start)) s)" >&2
