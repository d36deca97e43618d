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
