#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what the checked-in
# .clang-format makes of it, naming each difference. Run by ctest (and so by
# CI); clang-format -i on the named files mends them.
#   tools/check_format.sh [clang-format program]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
format=${1:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check_format: $format not found (setup.sh installs it)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r "$format" --style=file --dry-run -Werror
else
  # A copy without git: every C++ source outside the build trees.
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -r "$format" --style=file --dry-run -Werror
fi
