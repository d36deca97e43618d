# Sourced: Qt wants a runtime folder of the user's own. When the caller has none, this makes a
# private one and names it in runtime (else runtime is empty), for the caller's exit trap to
# remove with: rm -rf ${runtime:+"$runtime"}
runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime=$(mktemp -d)
  export XDG_RUNTIME_DIR=$runtime
fi
