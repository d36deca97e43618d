# Sourced by the kill scripts after they set root, selection and name: builds zelvino-cli and
# zlv-sim in the quality tree, makes a work folder with a program folder pointed at a fresh
# simulator (seed 7, PauseScale=0) and writes the simulator's truth for the selection.
# Sets bin, work, simurl, shops; defines broken_lines; removes the work folder at exit
# unless ZLV_KEEP_WORK is set.
build=${ZLV_QUALITY_BUILD:-$root/build-quality}
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
export LC_ALL=C

"$root/data/fetch-refdata.sh" "$refdata"
"$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZLV_REFDATA_DIR="$refdata"
flock "$lock" cmake --build "$build" -j"$(nproc)" --target zelvino-cli zlv-sim zlv_database
bin=$build/bin

source "$root/scripts/sim.sh"
work=$(mktemp -d)
[ -z "${ZLV_KEEP_WORK:-}" ] || echo "$name: work folder $work" >&2
cleanup() {
  stop_sim
  [ -n "${ZLV_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
start_sim_with_folder "$bin" "$work/home" "$work/sim" --seed 7 || exit 1
"$bin/zlv-sim" --truth --root "$simurl" --db "$(reference_db "$bin")" --seed 7 "${selection[@]}" \
  ${truth_flags[@]+"${truth_flags[@]}"} >"$work/truth.csv"
shops=$(($(wc -l <"$work/truth.csv") - 1))

# Every line CR LF ended and 20 quoted values (inner quotes doubled); prints the bad lines. A
# UTF-8 file's byte-order mark before its header is not part of a value.
broken_lines() {
  [ -s "$1" ] || return 0
  [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || echo "unended last line"
  sed $'1s/^\xEF\xBB\xBF//' "$1" | grep -Evn '^"([^"]|"")*"(,"([^"]|"")*"){19}'$'\r''$' |
    head -n 3 || true
}
