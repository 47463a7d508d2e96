#!/usr/bin/env bash
# Runs every suite: builds the program, its suites and the test program whose web views allow
# WebDriver automation (build/), then the native format and clang-tidy checks, the native suites
# through ctest (the desktop ones start their own Xvfb), the page's lint, unit and end-to-end suites,
# the whole road, the Debian package (installed, used and purged; root only), the Windows build's
# suites under Wine (tools/run-windows-tests.sh), the pipeline
# under ThreadSanitizer and the readers under libFuzzer. Prints each stage's block with its duration,
# each runner's summary and a closing tally.
#
# The other builds (Windows libraries and program, ThreadSanitizer, libFuzzer) and clang-tidy need no
# display and no timing: they run alongside the suites at the lowest CPU priority, so the suites'
# waits keep the processor, and each prints its block when its turn comes.
# WENDRA_TEST_SIDE_BY_SIDE=0 runs them one after the other instead.
#
# The compiler cache lives beside the Windows library cache (CCACHE_DIR, default
# /var/cache/wendra-ccache), so CI runs of fresh clones share objects.
set -uo pipefail
cd "$(dirname "$0")/.."
# Plain runner output: the summary lines are read by people and by CI.
export NO_COLOR=1
root=$(pwd)
jobs=$(nproc)
side_by_side=${WENDRA_TEST_SIDE_BY_SIDE:-1}
failed_suites=()
passed=0
failed=0
run_started=$SECONDS

if [[ -z ${CCACHE_DIR:-} ]] && mkdir -p /var/cache/wendra-ccache 2>/dev/null && [[ -w /var/cache/wendra-ccache ]]; then
  export CCACHE_DIR=/var/cache/wendra-ccache
fi
mkdir -p build/stages
rm -f build/stages/*
# This run's own compiler cache counts (the cache itself is shared).
export CCACHE_STATSLOG=$root/build/stages/ccache-stats.log

stage_started=0
stage() {  # opens a stage's block
  echo "== $1"
  stage_started=$SECONDS
}
stage_took() {  # closes it with its duration
  echo "-- $1: $((SECONDS - stage_started)) s"
}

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

can_run_windows() {
  [[ $(uname -m) == x86_64 ]] && { [[ -x /usr/lib/wine/wine64 ]] || command -v wine64 >/dev/null; }
}

# --- Builds that run alongside the suites. Each writes build/stages/<name>.log, then its status
# (.rc) and duration (.took).
background_job() {  # name command...: runs one of them
  local name=$1 started=$SECONDS status=0
  shift
  "$@" >"build/stages/$name.log" 2>&1 || status=$?
  echo $((SECONDS - started)) >"build/stages/$name.took"
  echo "$status" >"build/stages/$name.rc"
}
windows_libraries() { JOBS=$jobs tools/build-windows-deps.sh; }
windows_build() { JOBS=$jobs tools/build-windows.sh; }
tsan_build() { cmake --preset tsan && cmake --build build-tsan -j"$jobs" --target pipeline_suites; }
fuzz_build() {
  cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build-fuzz -j"$jobs"
}
tidy_check() { tools/run-clang-tidy.sh; }
# Two chains: the Windows libraries need only their sources, so they start with the main build, and
# the Windows program once that build has left the page it embeds; the others need the main build's
# compile commands or only the processor, so they start after it.
windows_chain() {
  can_run_windows || return 0
  background_job windows-libraries windows_libraries
  if [[ $(cat build/stages/windows-libraries.rc) != 0 ]]; then
    echo 0 >build/stages/windows-build.took
    echo 1 >build/stages/windows-build.rc
    return
  fi
  while [[ ! -f build/stages/build.rc ]]; do sleep 2; done
  background_job windows-build windows_build
}
checks_chain() {
  background_job tsan-build tsan_build
  background_job fuzz-build fuzz_build
  background_job clang-tidy tidy_check
}
background_pids=()
start_background() {  # chain: at the lowest priority, in the background (in turn: nothing yet)
  if ((side_by_side)); then
    (renice -n 19 -p "$BASHPID" >/dev/null; "$1") </dev/null &
    background_pids+=($!)
  fi
}
tree_pids() {  # pid: the process and everything it started
  local child
  echo "$1"
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do tree_pids "$child"; done
}
running_chains() {  # the background chains still running (still this shell's children)
  local pid
  for pid in "${background_pids[@]}"; do
    [[ $(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ') == "$$" ]] && echo "$pid"
  done
}
background_priority() {  # niceness: of every background build (raising it back needs root)
  local pid
  for pid in $(running_chains); do
    # shellcheck disable=SC2046
    renice -n "$1" -p $(tree_pids "$pid") >/dev/null 2>&1
  done
}
await() {  # name function: until the job has ended (in turn: runs it now); its status is the job's
  local name=$1
  if ((side_by_side)); then
    # Nothing of the run's own needs the processor while it waits: the builds get their fair share
    # again (other work on the machine would starve them otherwise), until the next suite starts.
    [[ -f build/stages/$name.rc ]] || background_priority 0
    while [[ ! -f build/stages/$name.rc && -n $(running_chains) ]]; do sleep 1; done
    background_priority 19
  else
    background_job "$name" "$2"
  fi
  [[ -f build/stages/$name.rc ]] || echo 1 >"build/stages/$name.rc"
  local where=""
  ((side_by_side)) && where=", alongside the suites"
  echo "   ($name: $(cat "build/stages/$name.took" 2>/dev/null || echo '?') s$where)"
  return "$(cat "build/stages/$name.rc")"
}
end_tree() {  # pid: the process and everything it started
  # shellcheck disable=SC2046
  kill $(tree_pids "$1") 2>/dev/null
}
# An interrupted run ends the builds it started (those still its own children).
end_background() {
  local pid
  for pid in $(running_chains); do end_tree "$pid"; done
}
trap end_background EXIT

start_background windows_chain

stage "build (program, suites, the test program whose web views allow WebDriver automation)"
configure=(cmake --preset default -DWENDRA_TEST_AUTOMATION=ON)
[[ -f build/build.ninja ]] && grep -qxF 'WENDRA_TEST_AUTOMATION:BOOL=ON' build/CMakeCache.txt && configure=(true)
if "${configure[@]}" >build/stages/configure.log 2>&1 &&
   cmake --build build -j"$jobs" >build/stages/build.log 2>&1; then
  echo "build: done"
  echo 0 >build/stages/build.rc
  stage_took build
else
  tail -n 60 build/stages/configure.log build/stages/build.log 2>/dev/null
  stage_took build
  echo
  echo "summary: $passed passed, $failed failed"
  echo "failing suites: build"
  exit 1
fi
start_background checks_chain

stage "native style (clang-format)"
if tools/check-format.sh >build/format.log 2>&1; then tail -n1 build/format.log; else
  tail -n 40 build/format.log; failed_suites+=(format)
fi
stage_took format

stage "native suites (ctest)"
"${offline[@]}" ctest --test-dir build -E '^desktop_(page_)?road$' --output-on-failure -j"$jobs" --timeout 600 2>&1 |
  tee build/ctest.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(native)
tally_ctest build/ctest.log
stage_took "native suites"

if [[ -f web/package.json ]]; then
  [[ -d web/node_modules ]] || (cd web && npm ci --no-audit --no-fund)
  stage "page lint (ESLint)"
  if (cd web && npm run --silent lint) >build/lint.log 2>&1; then
    echo "page lint: passed"
  else
    cat build/lint.log
    echo "page lint: failed"
    failed_suites+=(web-lint)
  fi
  stage_took "page lint"
  stage "page unit suites (vitest)"
  (cd web && npm test 2>&1) | tee build/vitest.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(web-unit)
  tally_vitest build/vitest.log
  stage_took "page unit suites"
  if grep -q '"e2e"' web/package.json; then
    stage "page end-to-end suites (Playwright, headless Chromium)"
    (cd web && WENDRA_DEVSERVICE="$root/build/wendra-devservice" WENDRA_SCREENSHOTS="$root/build/screenshots/web" npm run e2e 2>&1) | tee build/e2e.log
    [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(web-e2e)
    tally_vitest build/e2e.log
    stage_took "page end-to-end suites"
  fi
fi

stage "whole road under Xvfb (the test program whose web views allow WebDriver automation)"
"${offline[@]}" ctest --test-dir build -R '^desktop_(page_)?road$' --output-on-failure --timeout 900 2>&1 | tee build/road.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(road)
tally_ctest build/road.log
stage_took "whole road"

stage "Debian package (lintian, install, a wendra: link handed over with xdg-open, purge)"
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
stage_took "Debian package"

stage "Windows build under Wine"
if ! can_run_windows; then
  echo "Windows suites skipped: this machine cannot run x86-64 Windows programs ($(uname -m))"
elif await windows-libraries windows_libraries && await windows-build windows_build; then
  tools/run-windows-tests.sh build-windows --timeout 600 2>&1 | tee build/windows.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(windows)
  tally_ctest build/windows.log
else
  tail -n 40 build/stages/windows-libraries.log build/stages/windows-build.log 2>/dev/null
  failed_suites+=(windows-build)
fi
stage_took "Windows build under Wine"

stage "pipeline under ThreadSanitizer"
if await tsan-build tsan_build; then
  "${offline[@]}" ctest --test-dir build-tsan -L pipeline --output-on-failure -j"$jobs" 2>&1 | tee build/tsan.log
  [[ ${PIPESTATUS[0]} -eq 0 ]] || failed_suites+=(tsan)
  tally_ctest build/tsan.log
else
  tail -n 40 build/stages/tsan-build.log
  failed_suites+=(tsan-build)
fi
stage_took "pipeline under ThreadSanitizer"

stage "readers under libFuzzer (clang; AddressSanitizer, UndefinedBehaviorSanitizer, leak checks)"
# Each harness runs for a short bound from its committed seeds (new inputs go to build-fuzz, not
# to the seeds); a crash, a sanitizer report or a leak fails it.
fuzz_seconds=${WENDRA_FUZZ_SECONDS:-30}
if await fuzz-build fuzz_build; then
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
  tail -n 40 build/stages/fuzz-build.log
  failed_suites+=(fuzz-build)
fi
stage_took "readers under libFuzzer"

stage "native static checks (clang-tidy)"
if await clang-tidy tidy_check; then tail -n1 build/stages/clang-tidy.log; else
  tail -n 60 build/stages/clang-tidy.log; failed_suites+=(clang-tidy)
fi
stage_took "native static checks"

if command -v ccache >/dev/null && [[ -f $CCACHE_STATSLOG ]]; then
  hits=$(ccache --show-log-stats 2>/dev/null | grep -m1 -E '^ *Hits:' | sed -E 's/^ *Hits: *//; s/\( */(/' | tr -s ' ')
  echo "compiler cache (${CCACHE_DIR:-its default folder}): $hits of this run's compilations found"
fi
echo "whole run: $((SECONDS - run_started)) s"
echo
echo "summary: $passed passed, $failed failed"
if ((${#failed_suites[@]})); then
  echo "failing suites: ${failed_suites[*]}"
  exit 1
fi
