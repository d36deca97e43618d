#!/usr/bin/env bash
# Points a program folder's db/zlv.ini [Network] section at a running zlv-sim.
# Usage: point-at-sim.sh PROGRAM_FOLDER ROOT_URL CA_FILE [PAUSE_SCALE]
# Other sections ([Config]) are kept as they are.
set -euo pipefail
folder=${1:?program folder}
url=${2:?root url}
ca=${3:?ca file}
scale=${4:-100}
ini="$folder/db/zlv.ini"
mkdir -p "$folder/db"
touch "$ini"
# Drop the old [Network] section, keep everything else byte for byte.
awk 'BEGIN{skip=0} /^\[/{skip=($0 ~ /^\[Network\]\r?$/)} !skip' "$ini" > "$ini.tmp"
printf '[Network]\r\nPortalRoot=%s\r\nPostalLookupRoot=%s\r\nPostalSiteRoot=%s\r\nCaFile=%s\r\nPauseScale=%s\r\n' \
  "$url" "$url" "$url" "$ca" "$scale" >> "$ini.tmp"
mv "$ini.tmp" "$ini"
