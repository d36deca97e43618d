#!/usr/bin/env bash
# scripts/format-check.sh on a repository of two sources: it passes while both are formatted
# and fails, naming the file, once one is not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$root/scripts/format-check.sh" "$work/scripts/"
cp "$root/.clang-format" "$work/"
printf 'int Good() { return 1; }\n' >"$work/good.cpp"
printf 'int Other() { return 2; }\n' >"$work/other.h"
git -C "$work" init -q && git -C "$work" add -A
"$work/scripts/format-check.sh" 2>/dev/null || { echo "formatted sources were refused" >&2; exit 1; }
printf 'int  Bad( ){return 3;}\n' >"$work/other.h"
if out=$("$work/scripts/format-check.sh" 2>&1); then
  echo "a misformatted source passed" >&2
  exit 1
fi
grep -q 'other.h' <<<"$out" || { echo "the misformatted file is not named: $out" >&2; exit 1; }
echo "format check: passes formatted sources, fails on other.h"
