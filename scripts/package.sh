#!/usr/bin/env bash
# Builds the Debian package build/zelvino_VERSION_amd64.deb: the set-up's packages plus the
# packaging tools, a Release build with Debian's hardening flags in a tree of its own
# (build-release), then CPack. Prints the package's path on stdout. Idempotent.
# Environment: ZLV_RELEASE_BUILD (default build-release), ZLV_REFDATA_DIR (default
# build/refdata), ZLV_BUILD_LOCK (the build holds this lock, as the gates' builds do; do not
# run this script under the same lock).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release=${ZLV_RELEASE_BUILD:-$root/build-release}
export ZLV_REFDATA_DIR=${ZLV_REFDATA_DIR:-$root/build/refdata}
lock=${ZLV_BUILD_LOCK:-/tmp/zlv-build.lock}
start=$SECONDS

"$root/scripts/setup.sh" --packaging >&2

# Debian's flags (stack protector, fortified functions, full RELRO, bind now), taken from the
# source folder so that its path is mapped out of the binaries.
flags() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
# The simulator is configured too, so that the package gate reuses this tree; the tests are not.
"$root/scripts/configure.sh" "$release" -DCMAKE_BUILD_TYPE=Release -DZLV_PACKAGE=ON \
  -DZLV_BUILD_TESTS=OFF -DZLV_BUILD_SIM=ON -DZLV_REFDATA_DIR="$ZLV_REFDATA_DIR" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
flock "$lock" cmake --build "$release" -j"${ZLV_JOBS:-$(nproc)}" \
  --target zelvino zelvino-cli zlv_shipped_database zlv_package_files >&2
# CPack installs from the tree as it is (it builds nothing) into a staging root of its own.
(cd "$release" && flock "$lock" cpack -G DEB >&2)
deb=$(cd "$release" && ls -t zelvino_*_amd64.deb | head -n 1)
mkdir -p "$root/build"
mv -f "$release/$deb" "$root/build/$deb"
echo "package: build/$deb ($((SECONDS - start)) s)" >&2
echo "$root/build/$deb"
