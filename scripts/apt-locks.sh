# shellcheck shell=bash
# Waiting for Debian's package tools (sourced by scripts/setup.sh): another apt-get, dpkg or
# an unattended upgrade holding their locks makes apt-get fail at once. apt-get itself waits
# for dpkg's lock when told to (DPkg::Lock::Timeout), but not for the package lists' lock that
# 'apt-get update' takes; so the locks are watched here too, under one limit for the whole
# set-up: ZLV_APT_LOCK_WAIT seconds (default 600).

apt_lock_limit=${ZLV_APT_LOCK_WAIT:-600}
apt_lock_deadline=$((SECONDS + apt_lock_limit))
apt_lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)

# The processes holding a lock on one of those files, as "PID (NAME)" separated by ", ": from
# the kernel's table of locks (/proc/locks names the holder of a lock, where fuser or lsof
# would name every process that merely has the file open).
apt_lock_holders() {
  local file dev ino key pid holders=()
  for file in "${apt_lock_files[@]}"; do
    [ -e "$file" ] || continue
    read -r dev ino < <(stat -c '%d %i' "$file")
    # The device as the kernel prints it in /proc/locks: major and minor in hex.
    key=$(printf '%02x:%02x:%d' "$(((dev >> 8) & 0xfff))" \
      "$(((dev & 0xff) | ((dev >> 12) & 0xfff00)))" "$ino")
    # Waiters show as "->" lines: only the holders count.
    while read -r pid; do
      [ "$pid" -gt 0 ] 2>/dev/null || continue
      holders+=("$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo '?'))")
    done < <(awk -v key="$key" '$2 != "->" && $6 == key { print $5 }' /proc/locks 2>/dev/null)
  done
  ((${#holders[@]})) || return 0
  printf '%s\n' "${holders[@]}" | sort -u | paste -sd, - | sed 's/,/, /g'
}

# Waits until no package tool holds its locks, saying so once; past the limit it names the
# holder and ends the set-up.
apt_wait_for_locks() {
  local holders said=0
  while holders=$(apt_lock_holders) && [ -n "$holders" ]; do
    if ((SECONDS >= apt_lock_deadline)); then
      echo "setup: Debian's package tools are still busy after ${apt_lock_limit} s: held by" \
        "process $holders. Let it finish (or end it), then run the set-up again;" \
        "ZLV_APT_LOCK_WAIT=SECONDS waits longer." >&2
      exit 1
    fi
    if ((!said)); then
      echo "setup: waiting for process $holders, which is using Debian's package tools" \
        "(at most $((apt_lock_deadline - SECONDS)) s more)" >&2
      said=1
    fi
    sleep 1
  done
  ((said)) && echo "setup: the package tools are free again" >&2
  return 0
}

# apt-get ARGS... as root, waiting for the locks first and telling apt-get to wait for dpkg's
# lock for the rest of the limit, should another tool take it in between. A failure says
# which command failed and, when the locks are taken, by whom.
apt_get() {
  local sudo="" holders="" rc attempt
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  for attempt in 1 2; do
    apt_wait_for_locks
    rc=0
    $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=$((apt_lock_deadline - SECONDS + 1)) "$@" || rc=$?
    ((rc == 0)) && return 0
    holders=$(apt_lock_holders)
    # A tool that took the lists' lock (which apt-get does not wait for) between the wait and
    # apt-get: waited for once more.
    if [ -z "$holders" ] || ((attempt == 2 || SECONDS >= apt_lock_deadline)); then break; fi
  done
  echo "setup: 'apt-get $1' failed (exit $rc; apt-get's reason above)${holders:+; the package" \
    "tools are held by process $holders}. Fix that and run the set-up again." >&2
  exit 1
}
