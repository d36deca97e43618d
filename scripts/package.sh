#!/usr/bin/env bash
# Builds the Debian packages the Debian way (debian/): first the source package, from the
# tracked files as they are in the working tree (debian/ apart) and the pinned reference data as
# its second upstream tarball; then the binary packages from that source package, unpacked, with
# dpkg-buildpackage, so that the build needs exactly what the source package holds and no
# network. Everything happens in build/deb; the results (.deb, .dsc, the tarballs, .buildinfo,
# .changes) are moved into build/. Prints the program package's path on stdout.
# SOURCE_DATE_EPOCH is the last commit's time, so that two builds of a commit give the same
# bytes (scripts/gates.sh package builds twice and compares).
# Environment: ZLV_REFDATA_DIR (default build/refdata), ZLV_BUILD_LOCK (held for the whole
# build, as the gates' builds hold it; do not run this script under the same lock), ZLV_JOBS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
refdata=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
work=$root/build/deb
start=$SECONDS

ZLV_REFDATA_DIR=$refdata "$root/scripts/setup.sh" --packaging >&2
refdata_tarball=$("$root/data/fetch-refdata.sh" "$refdata" --print-tarball)

# The same environment for every build, whoever runs it.
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=${ZLV_JOBS:-$(nproc)}}

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version%-*}
if ! grep -q "^project(zelvino VERSION $upstream " "$root/CMakeLists.txt"; then
  echo "package: debian/changelog's version $version does not match project() in CMakeLists.txt" >&2
  exit 1
fi

# Appending: a lock file that is a link to some other file must not truncate it.
exec 9>>"$lock"
if ! flock -n 9; then
  echo "package: waiting for another build to finish (lock $lock)" >&2
  flock 9
fi

# The working tree's tracked files: a commit of its changes when there are any.
tree=$(git -C "$root" -c user.name=package -c user.email=package@localhost stash create)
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
ln -s ../zelvino_$upstream.orig.tar.gz ../zelvino_$upstream.orig-refdata.tar.gz "$work/prepare/"

# Without a network where one can be taken away (root, or unprivileged user namespaces), to
# show that the build needs none.
offline=()
if unshare --net true 2>/dev/null; then
  offline=(unshare --net --)
elif unshare --user --map-root-user --net true 2>/dev/null; then
  offline=(unshare --user --map-root-user --net --)
fi

(cd "$prepared" && "${offline[@]}" dpkg-buildpackage -us -uc -S 9>&-) >&2
mv "$work"/prepare/zelvino_"$version"* "$work/"
rm -rf "$work/prepare"

(cd "$work" && dpkg-source -x "zelvino_$version.dsc" "zelvino-$upstream" 9>&-) >&2
(cd "$work/zelvino-$upstream" && "${offline[@]}" dpkg-buildpackage -us -uc -b 9>&-) >&2

find "$work" -maxdepth 1 -type f -exec mv -f -t "$root/build" {} +
rm -rf "$work"
deb=build/zelvino_${version}_amd64.deb
echo "package: $deb ($((SECONDS - start)) s${offline[*]:+, built without a network})" >&2
echo "$root/$deb"
