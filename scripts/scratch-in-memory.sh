# Sourced by the test runners: the tests' scratch folders (TMPDIR) in memory when the machine
# has a writable tmpfs with room to spare (a container's 64 MB /dev/shm is not used), unless the
# caller chose a TMPDIR. A run writes every record durably (an fsync per record and per
# commit); on a disk those waits were most of the suite's time, and they prove nothing there
# that they do not prove in memory.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge 1048576 ] 2>/dev/null; then
  export TMPDIR=/dev/shm
fi
