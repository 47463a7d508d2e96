#!/usr/bin/env bash
# Cross-builds the Windows program (build-windows/Wendra.exe) and its test suites.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(tools/build-windows-deps.sh | tail -1)
# The asset embedder runs on the build machine: built here with the machine's compiler.
host_tools=$PWD/build-windows/host-tools
embed=$host_tools/embed_assets
mkdir -p "$host_tools"
if [[ ! -x $embed || tools/embed_assets/main.cpp -nt $embed ]]; then
  # shellcheck disable=SC2046
  $(command -v ccache || true) g++ -std=c++20 -O2 tools/embed_assets/main.cpp -o "$embed" $(pkg-config --cflags --libs libbrotlienc libcrypto)
fi
# The page the program embeds: built here when the Linux build has not left one.
if [[ ! -f web/dist/index.html ]]; then
  (cd web && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; } && npm run build)
fi
if [[ ! -f build-windows/build.ninja ]] || ! grep -qxF "WENDRA_WINDOWS_DEPS:PATH=$deps" build-windows/CMakeCache.txt ||
  ! grep -qxF "WENDRA_HOST_EMBED_ASSETS:FILEPATH=$embed" build-windows/CMakeCache.txt; then
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DWENDRA_WINDOWS_DEPS:PATH="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DWENDRA_WEB=OFF -DWENDRA_BENCH=OFF -DWENDRA_TEST_AUTOMATION=OFF -DWENDRA_HOST_EMBED_ASSETS:FILEPATH="$embed"
fi
cmake --build build-windows -j"${JOBS:-$(nproc)}"
