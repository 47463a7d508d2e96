#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the program's native sources in build/compile_commands.json:
# app, bridge, pipeline, the platform core (with its page layer), the HTTP client, the updater, the
# headless backend, the Windows keyboard-event table and the tools. Not the suites, and not the GTK
# backend (clang 14 cannot parse some of its C++20).
# Needs a configured build (make build). Ends with status 1 on any finding that is an error. An
# argument narrows the run to the sources whose path matches it (a regular expression).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build}
run_clang_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "run-clang-tidy: $build/compile_commands.json is missing (make build writes it)" >&2
  exit 2
fi
sources="${1:-^$root/((app|bridge|pipeline|platform|platform/(curl|updater|headless|page)|tools/(devservice|embed_assets))/[^/]+|platform/win32/key_events)\.cpp\$}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$run_clang_tidy" -p "$build" -quiet -j "${JOBS:-$(nproc)}" "$sources" >"$log" 2>&1 || status=$?
# Keep the findings, drop colours, the per-file command lines and the counts of suppressed warnings.
sed -E 's/\x1b\[[0-9;]*m//g' "$log" |
  grep -vE '^(clang-tidy-[0-9]+ |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.|Suppressed [0-9]+ warnings|Use -header-filter|Running clang-tidy)' ||
  true
findings=$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -cE ': (warning|error): ' || true)
if ((status)); then
  echo "run-clang-tidy: $findings findings, errors among them"
  exit 1
fi
echo "run-clang-tidy: no errors ($findings warnings of checks that are not errors yet)"
