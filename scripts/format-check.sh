#!/usr/bin/env bash
# Fails when a C++ source of the tree is not as clang-format (Debian 12's, with the tree's
# .clang-format) would write it, naming each file and line.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format-check: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 3; }
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format-check: every C++ source is formatted" >&2
