#!/usr/bin/env bash
# Checks that the tracked C++ files follow .clang-format (changes nothing). With file arguments,
# checks only those. Prints each departure and ends with status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc')
fi
if "$clang_format" --dry-run -Werror --style=file "${files[@]}"; then
  echo "check-format: ${#files[@]} files follow .clang-format"
else
  echo "check-format: files above depart from .clang-format (tools/check-format.sh lists them; clang-format-14 -i fixes them)" >&2
  exit 1
fi
