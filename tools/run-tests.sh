#!/usr/bin/env bash
# Runs every suite: the native ones through ctest (the desktop ones start their own Xvfb), the
# page's unit and end-to-end suites, the pipeline under ThreadSanitizer, and the Windows build's
# suites under Wine (tools/run-windows-tests.sh). Prints each runner's
# summary and a closing tally.
set -uo pipefail
cd "$(dirname "$0")/.."
# Plain runner output: the summary lines are read by people and by CI.
export NO_COLOR=1
root=$(pwd)
failed_suites=()
passed=0
failed=0

tally_ctest() {  # reads ctest's "N% tests passed, F tests failed out of T"
  local log=$1 line total fails
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  [[ -n $line ]] || return 0
  echo "$line"
  fails=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - fails)); failed=$((failed + fails))
}

tally_vitest() {  # reads vitest's "Tests  N failed | M passed (T)"
  local line p f
  line=$(sed 's/\x1b\[[0-9;]*m//g' "$1" | grep -E '^ +Tests +[0-9]' | tail -n1)
  [[ -n $line ]] || return 0
  p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || true)
  f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || true)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0}))
}

echo "== native suites (ctest)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600 2>&1 | tee build/ctest.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(native)
tally_ctest build/ctest.log

if [[ -f web/package.json ]]; then
  [[ -d web/node_modules ]] || (cd web && npm ci --no-audit --no-fund)
  echo "== page unit suites (vitest)"
  (cd web && npm test 2>&1) | tee build/vitest.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(web-unit)
  tally_vitest build/vitest.log
  if grep -q '"e2e"' web/package.json; then
    echo "== page end-to-end suites (Playwright, headless Chromium)"
    (cd web && WENDRA_DEVSERVICE="$root/build/wendra-devservice" WENDRA_SCREENSHOTS="$root/build/screenshots/web" npm run e2e 2>&1) | tee build/e2e.log
    [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(web-e2e)
    tally_vitest build/e2e.log
  fi
fi

echo "== whole road under Xvfb (a test build whose web views allow WebDriver automation)"
if cmake -S . -B build-e2e -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWENDRA_TEST_AUTOMATION=ON -DWENDRA_WEB=OFF \
      -DWENDRA_BENCH=OFF >build/e2e-configure.log 2>&1 &&
   cmake --build build-e2e -j"$(nproc)" --target wendra wendra-devservice desktop_road_tests desktop_page_road_tests >build/e2e-build.log 2>&1; then
  ctest --test-dir build-e2e -R '^desktop_(page_)?road$' --output-on-failure --timeout 900 2>&1 | tee build/road.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(road)
  tally_ctest build/road.log
else
  tail -n 40 build/e2e-build.log build/e2e-configure.log
  failed_suites+=(road-build)
fi

echo "== pipeline under ThreadSanitizer"
if cmake --preset tsan >build/tsan-configure.log 2>&1 && cmake --build build-tsan -j"$(nproc)" >build/tsan-build.log 2>&1; then
  ctest --test-dir build-tsan -L pipeline --output-on-failure -j"$(nproc)" 2>&1 | tee build/tsan.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(tsan)
  tally_ctest build/tsan.log
else
  tail -n 40 build/tsan-build.log build/tsan-configure.log
  failed_suites+=(tsan-build)
fi

echo "== Windows build under Wine"
if [[ $(uname -m) != x86_64 ]] || ! { [[ -x /usr/lib/wine/wine64 ]] || command -v wine64 >/dev/null; }; then
  echo "Windows suites skipped: this machine cannot run x86-64 Windows programs ($(uname -m))"
elif tools/build-windows.sh >build/windows-build.log 2>&1; then
  tools/run-windows-tests.sh build-windows --timeout 600 2>&1 | tee build/windows.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(windows)
  tally_ctest build/windows.log
else
  tail -n 40 build/windows-build.log
  failed_suites+=(windows-build)
fi

echo
echo "summary: $passed passed, $failed failed"
if ((${#failed_suites[@]})); then
  echo "failing suites: ${failed_suites[*]}"
  exit 1
fi
