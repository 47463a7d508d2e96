#!/usr/bin/env bash
# Runs every suite: the native format and clang-tidy checks, the native suites through ctest (the
# desktop ones start their own Xvfb), the page's lint, unit and end-to-end suites, the whole road,
# the Debian package (installed, used and purged; root only), the pipeline under ThreadSanitizer,
# the readers under libFuzzer, and the Windows build's suites under Wine
# (tools/run-windows-tests.sh). Prints each runner's summary and a closing tally.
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

# No suite may reach outside the machine: programs that the suites start for real ask the release
# feed over HTTPS at start-up, so HTTPS goes to a closed loopback port (loopback itself is exempt).
# (Only the suites get it: npm and the builds keep the machine's settings.)
offline=(env https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy=127.0.0.1,localhost,::1
         NO_PROXY=127.0.0.1,localhost,::1)

echo "== native style and static checks (clang-format, clang-tidy)"
if tools/check-format.sh >build/format.log 2>&1; then tail -n1 build/format.log; else
  tail -n 40 build/format.log; failed_suites+=(format)
fi
if tools/run-clang-tidy.sh >build/tidy.log 2>&1; then tail -n1 build/tidy.log; else
  tail -n 60 build/tidy.log; failed_suites+=(clang-tidy)
fi

echo "== native suites (ctest)"
"${offline[@]}" ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600 2>&1 | tee build/ctest.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(native)
tally_ctest build/ctest.log

if [[ -f web/package.json ]]; then
  [[ -d web/node_modules ]] || (cd web && npm ci --no-audit --no-fund)
  echo "== page lint (ESLint)"
  if (cd web && npm run --silent lint) >build/lint.log 2>&1; then
    echo "page lint: passed"
  else
    cat build/lint.log
    echo "page lint: failed"
    failed_suites+=(web-lint)
  fi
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
  "${offline[@]}" ctest --test-dir build-e2e -R '^desktop_(page_)?road$' --output-on-failure --timeout 900 2>&1 | tee build/road.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(road)
  tally_ctest build/road.log
else
  tail -n 40 build/e2e-build.log build/e2e-configure.log
  failed_suites+=(road-build)
fi

echo "== Debian package (lintian, install, a wendra: link handed over with xdg-open, purge)"
if (cd build && cpack -G DEB) >build/package-build.log 2>&1; then
  tests/package/package_test.sh "$(ls -t build/wendra_*.deb | head -n1)" build/wendra-devservice 2>&1 | tee build/package.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(package)
  if line=$(grep -E '^package: [0-9]+ passed, [0-9]+ failed' build/package.log); then
    passed=$((passed + $(sed -E 's/^package: ([0-9]+) passed.*/\1/' <<<"$line")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")))
  fi
else
  tail -n 40 build/package-build.log
  failed_suites+=(package-build)
fi

echo "== pipeline under ThreadSanitizer"
if cmake --preset tsan >build/tsan-configure.log 2>&1 && cmake --build build-tsan -j"$(nproc)" >build/tsan-build.log 2>&1; then
  "${offline[@]}" ctest --test-dir build-tsan -L pipeline --output-on-failure -j"$(nproc)" 2>&1 | tee build/tsan.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(tsan)
  tally_ctest build/tsan.log
else
  tail -n 40 build/tsan-build.log build/tsan-configure.log
  failed_suites+=(tsan-build)
fi

echo "== readers under libFuzzer (clang; AddressSanitizer, UndefinedBehaviorSanitizer, leak checks)"
# Each harness runs for a short bound from its committed seeds (new inputs go to build-fuzz, not
# to the seeds); a crash, a sanitizer report or a leak fails it.
fuzz_seconds=${WENDRA_FUZZ_SECONDS:-30}
if cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      >build/fuzz-configure.log 2>&1 && cmake --build build-fuzz -j"$(nproc)" >build/fuzz-build.log 2>&1; then
  fuzz_passed=0 fuzz_failed=0
  for seeds in tests/fuzz/*/corpus; do
    name=$(basename "$(dirname "$seeds")")
    mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name"
    if ASAN_OPTIONS=detect_leaks=1 "build-fuzz/${name}_fuzzer" -max_total_time="$fuzz_seconds" -detect_leaks=1 \
         -artifact_prefix="build-fuzz/artifacts/$name/" "build-fuzz/corpus/$name" "$seeds" >"build/fuzz-$name.log" 2>&1; then
      echo "fuzz $name: passed ($(grep -oE 'Done [0-9]+ runs' "build/fuzz-$name.log" | tail -n1))"
      fuzz_passed=$((fuzz_passed + 1))
    else
      echo "fuzz $name: FAILED (inputs in build-fuzz/artifacts/$name)"
      tail -n 40 "build/fuzz-$name.log"
      fuzz_failed=$((fuzz_failed + 1))
    fi
  done
  echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
  passed=$((passed + fuzz_passed)); failed=$((failed + fuzz_failed))
  ((fuzz_failed == 0)) || failed_suites+=(fuzz)
else
  tail -n 40 build/fuzz-build.log build/fuzz-configure.log
  failed_suites+=(fuzz-build)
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
