#!/usr/bin/env bash
# Requests a run makes, and the pauses they cost at the real pauses (PauseScale 100: 800 ms
# after an address answer or a listing, 1000 ms after a detail page, 300 ms after a postal
# look-up), for two builds side by side on the same selections against one simulator; and
# whether the two wrote the same file. The runs themselves go at PauseScale 0.
# Usage: bench/requests/address_reuse.sh BEFORE-BUILD [AFTER-BUILD]   (AFTER default: build/)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
before=${1:?usage: address_reuse.sh BEFORE-BUILD [AFTER-BUILD]}
after=${2:-$root/build}
source "$root/scripts/sim.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
start_sim "$after/bin/zlv-sim" "$work/sim" --db "$(reference_db "$after/bin")" --seed 7 >/dev/null || exit 1

# run BUILD NAME RUN-ARGS...: one run in a fresh folder; prints "made-by-kind pause-seconds".
run() {
  local build=$1 name=$2
  shift 2
  local home=$work/$name
  fresh_folder "$after/bin" "$home" "$work/sim" 0
  "$build/bin/zelvino-cli" run --home "$home" --out "$home/out.csv" --report "$home/report.json" \
    "$@" 2>/dev/null
  python3 - "$home/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["requests"]
made = {k: r[k]["made"] for k in ("addressAnswers", "listings", "details", "postalLookups")}
pause = (made["addressAnswers"] * 0.8 + made["listings"] * 0.8 + made["details"] * 1.0
         + made["postalLookups"] * 0.3)
print(made["addressAnswers"], made["listings"], made["details"], made["postalLookups"],
      sum(made.values()), round(pause))
PY
}

echo "| selection | genres | address answers | listings | details | postal | all requests | pauses at 100 % |"
echo "|---|---|---|---|---|---|---|---|"
for area in "千代田区" "新宿区"; do
  for genres in 20 20,3,13 0,1,2,3,4,5,6,7,8,9; do
    n=$(($(tr -cd , <<<"$genres" | wc -c) + 1))
    read -r a1 l1 d1 p1 all1 s1 < <(run "$before" "b-$area-$n" --pref 13 --cities "$area" --genres "$genres")
    read -r a2 l2 d2 p2 all2 s2 < <(run "$after" "a-$area-$n" --pref 13 --cities "$area" --genres "$genres")
    same=same
    cmp -s "$work/b-$area-$n/out.csv" "$work/a-$area-$n/out.csv" || same=DIFFERENT
    echo "| $area | $n | $a1 → $a2 | $l1 → $l2 | $d1 → $d2 | $p1 → $p2 | $all1 → $all2 | ${s1} s → ${s2} s ($same file) |"
  done
done
