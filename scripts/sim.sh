# Sourced by the scripts that run against the simulator.

# start_sim ZLV-SIM DIR [OPTION...]: starts the simulator in the background with DIR as its
# folder (its stdout in DIR/stdout) and waits for the root URL it prints first. Sets simpid
# and simurl; returns 1, with a message, if it ends or prints nothing within 30 s.
start_sim() {
  local exe=$1 dir=$2 _
  shift 2
  mkdir -p "$dir"
  : >"$dir/stdout" # a URL left by an earlier run must not be taken for this one's
  "$exe" --dir "$dir" "$@" >"$dir/stdout" &
  simpid=$!
  simurl=""
  for _ in $(seq 300); do
    simurl=$(head -n 1 "$dir/stdout")
    [ -n "$simurl" ] && return 0
    kill -0 "$simpid" 2>/dev/null || break
    sleep 0.1
  done
  echo "zlv-sim did not start (its folder: $dir)" >&2
  return 1
}

# stop_sim: ends the simulator start_sim started, if it runs, and waits for it.
simpid=""
stop_sim() {
  if [ -n "$simpid" ]; then
    kill "$simpid" 2>/dev/null || true
    wait "$simpid" 2>/dev/null || true
  fi
  simpid=""
}

# Absolute, so that the helpers below find point-at-sim.sh from any working folder.
sim_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# point_folder HOME SIMDIR [PAUSE_SCALE [CA]]: points the program folder HOME at the simulator
# running in SIMDIR: the root URL it printed first (SIMDIR/stdout) and its certificate
# SIMDIR/ca.pem, or the bundle CA. PAUSE_SCALE as point-at-sim.sh takes it (default 100).
point_folder() {
  local home=$1 simdir=$2 scale=${3:-100} ca=${4:-$2/ca.pem} url
  url=$(head -n 1 "$simdir/stdout" 2>/dev/null) || true
  [ -n "$url" ] || { echo "no zlv-sim started in $simdir (no URL in its stdout)" >&2; return 1; }
  "$sim_scripts/point-at-sim.sh" "$home" "$url" "$ca" "$scale"
}

# reference_db BIN: the database as built for BIN's executables (share/zelvino beside BIN), which
# no run writes into; BIN/db/ is the build tree's own program folder, with the demo's history.
reference_db() { printf '%s\n' "$1/../share/zelvino/zlv_data.db"; }

# fresh_folder BIN HOME SIMDIR [PAUSE_SCALE [CA]]: makes HOME a program folder of its own with a
# copy of BIN's reference database (what a run writes stays in HOME), pointed at
# the simulator in SIMDIR as point_folder points it.
fresh_folder() {
  local bin=$1 home=$2
  shift 2
  mkdir -p "$home/db" && cp "$(reference_db "$bin")" "$home/db/zlv_data.db" && point_folder "$home" "$@"
}

# start_sim_with_folder BIN HOME SIMDIR [OPTION...]: start_sim with BIN's zlv-sim and database
# (OPTIONs go to zlv-sim), then fresh_folder HOME against it at PauseScale 0. Fails when either
# step fails.
start_sim_with_folder() {
  local bin=$1 home=$2 simdir=$3
  shift 3
  start_sim "$bin/zlv-sim" "$simdir" --db "$(reference_db "$bin")" "$@" &&
    fresh_folder "$bin" "$home" "$simdir" 0
}
