#!/usr/bin/env bash
# Builds the Debian packages the Debian way (debian/): first the source package, from the
# tracked files as they are in the working tree (debian/ apart) and the pinned reference data as
# its second upstream tarball; then the binary packages from that source package, unpacked, with
# dpkg-buildpackage, so that the build needs exactly what the source package holds and no
# network. Everything happens in build/deb; the results (.deb, .dsc, the tarballs, .buildinfo,
# .changes) are moved into build/. Prints the program package's path on stdout.
# SOURCE_DATE_EPOCH is the last commit's time, so that two builds of a commit give the same
# bytes (scripts/gates.sh package builds twice and compares).
# The terminal gets one line a step; what the tools print goes to build/package.log, whose last
# 40 lines are shown when a step fails, with the step's name.
# Environment: ZLV_REFDATA_DIR (default build/refdata), ZLV_BUILD_LOCK (held for the whole
# build, as the gates' builds hold it; do not run this script under the same lock), ZLV_JOBS.
set -eEuo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
work=$root/build/deb
log=$root/build/package.log
start=$SECONDS
step_name="start"

# Whatever ends the script unforeseen (inside a command substitution too: set -E) says where.
trap 'echo "package: failed in the step \"$step_name\" (line $LINENO: $BASH_COMMAND, exit $?)" >&2' ERR

fail() {
  trap - ERR
  echo "package: $step_name: $*" >&2
  exit 1
}

# step NAME: announces the next step on the terminal (and in the log).
step() {
  step_name=$1
  echo "package: $step_name" >&2
  printf '\n=== %s\n' "$step_name" >>"$log"
}

# logged DIR COMMAND...: runs it in DIR with its output in the log; on failure names the step
# and shows the log's last 40 lines.
logged() {
  local dir=$1 rc=0
  shift
  (cd "$dir" && exec "$@") >>"$log" 2>&1 9>&- || rc=$?
  ((rc == 0)) && return 0
  trap - ERR
  {
    echo "package: $step_name failed (exit $rc). The last 40 lines of $log:"
    tail -n 40 "$log"
    echo "package: $step_name failed (exit $rc); the whole output is in $log."
  } >&2
  exit 1
}

mkdir -p "$root/build"
: >"$log" || { echo "package: cannot write the log $log" >&2; exit 1; }

step "set-up (packaging tools, reference data)"
ZLV_REFDATA_DIR=$refdata "$root/scripts/setup.sh" --packaging >&2 ||
  fail "the set-up failed (its reason above)"
refdata_tarball=$("$root/data/fetch-refdata.sh" "$refdata" --print-tarball) ||
  fail "the reference data's tarball is not at hand (data/fetch-refdata.sh; its reason above)"

# The same environment for every build, whoever runs it.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=${ZLV_JOBS:-$(nproc)}}

step "version"
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version) ||
  fail "debian/changelog cannot be read (dpkg-parsechangelog's reason above)"
upstream=${version%-*}
grep -q "^project(zelvino VERSION $upstream " "$root/CMakeLists.txt" ||
  fail "debian/changelog's version $version does not match project() in CMakeLists.txt"

# Appending: a lock file that is a link to some other file must not truncate it.
exec 9>>"$lock"
if ! flock -n 9; then
  echo "package: waiting for another build to finish (lock $lock)" >&2
  flock 9
fi

step "source tarballs (the tracked files and the reference data)"
# The working tree's tracked files: a commit of its changes when there are any. Files newer
# than the index (a copied or touched tree) make 'stash create' fail until the index is
# brought up to date with what they hold.
git -C "$root" update-index -q --refresh >/dev/null 2>&1 || true
tree=$(git -C "$root" -c user.name=package -c user.email=package@localhost stash create 2>>"$log") ||
  fail "git cannot record the working tree's changes (git stash create; see $log)"
if [ -n "$tree" ]; then
  echo "package: packing the uncommitted changes of tracked files too" >&2
else
  tree=HEAD
fi

rm -rf "$work"
mkdir -p "$work/prepare"
orig=$work/zelvino_$upstream.orig.tar.gz
git -C "$root" archive --format=tar --prefix="zelvino-$upstream/" "$tree" -- . ':(exclude)debian' |
  gzip -9n >"$orig"
cp "$refdata_tarball" "$work/zelvino_$upstream.orig-refdata.tar.gz"
# The tree the source package is made from, laid out as dpkg-source unpacks it: the data
# package's files (without its top folder) in refdata/.
prepared=$work/prepare/zelvino-$upstream
tar -xzf "$orig" -C "$work/prepare"
mkdir "$prepared/refdata"
tar -xzf "$refdata_tarball" -C "$prepared/refdata" --strip-components=1
git -C "$root" archive --format=tar "$tree" debian | tar -x -C "$prepared"
ln -s "../zelvino_$upstream.orig.tar.gz" "../zelvino_$upstream.orig-refdata.tar.gz" "$work/prepare/"

# Without a network where one can be taken away (root, or unprivileged user namespaces), to
# show that the build needs none.
offline=()
if unshare --net true 2>/dev/null; then
  offline=(unshare --net --)
elif unshare --user --map-root-user --net true 2>/dev/null; then
  offline=(unshare --user --map-root-user --net --)
fi

step "source package (dpkg-buildpackage -S)"
logged "$prepared" "${offline[@]}" dpkg-buildpackage -us -uc -S
mv "$work"/prepare/zelvino_"$version"* "$work/"
rm -rf "$work/prepare"

step "source package unpacked (dpkg-source -x)"
logged "$work" dpkg-source -x "zelvino_$version.dsc" "zelvino-$upstream"
# Through ccache when it is at hand: the gate builds the package twice, and the second build
# then takes the first's objects (the same sources, flags and folder give the same object),
# so it compiles little while the rest (linking, the database, the packaging) is made again.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
step "binary packages (dpkg-buildpackage -b: configure, compile, install; the long step)"
logged "$work/zelvino-$upstream" "${offline[@]}" dpkg-buildpackage -us -uc -b

find "$work" -maxdepth 1 -type f -exec mv -f -t "$root/build" {} +
rm -rf "$work"
deb=build/zelvino_${version}_amd64.deb
echo "package: $deb ($((SECONDS - start)) s${offline[*]:+, built without a network})" >&2
echo "$root/$deb"
