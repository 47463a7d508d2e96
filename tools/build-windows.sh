#!/usr/bin/env bash
# Cross-builds the Windows program (build-windows/Wendra.exe) and its test suites.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(tools/build-windows-deps.sh | tail -1)
if [[ ! -f build-windows/build.ninja ]] || ! grep -qxF "WENDRA_WINDOWS_DEPS:PATH=$deps" build-windows/CMakeCache.txt; then
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DWENDRA_WINDOWS_DEPS:PATH="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DWENDRA_WEB=OFF -DWENDRA_BENCH=OFF -DWENDRA_TEST_AUTOMATION=OFF
fi
cmake --build build-windows -j"${JOBS:-$(nproc)}"
