#!/usr/bin/env bash
# Runs the Windows build's suites (build-windows/) under Wine on an X server of their own: one
# Xvfb with openbox, one Wine prefix inside the build folder and one persistent wineserver for the
# whole run (a cold start of Wine costs seconds per program). Arguments after the build folder go
# to ctest. Prints ctest's summary; its exit
# code is ctest's. On a machine that cannot run x86-64 Windows programs it says so and exits 0.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
shift || true  # the rest goes to ctest
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || true)
if [[ $(uname -m) != x86_64 || -z $wine ]]; then
  echo "Windows suites skipped: this machine cannot run x86-64 Windows programs ($(uname -m), wine64 ${wine:-missing})"
  exit 0
fi

# The web-view suites need the WebView2 SDK, which configure restores with dotnet.
if [[ ! -f $build/webview2-shim/EventToken.h ]]; then
  echo "WebView2 suites skipped: no WebView2 SDK in $build (no dotnet, or its restore failed at configure time)"
fi

export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WENDRA_WINE64=$wine
export WINEARCH=win64
unset WAYLAND_DISPLAY
# The X server and openbox, each once the one before answers (tools/x-session.sh); the road
# scripts check that the server is still this run's own before they start anything on it.
source tools/x-session.sh
cleanup() {
  wineserver -k >/dev/null 2>&1
  x_session_stop
}
trap cleanup EXIT
x_session_start 1280x800x24 || exit 1
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent x_session_start_wm || exit 1
export WENDRA_X_SESSION_MARK=$x_session_mark

mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
"$wine" wineboot --init >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j1 "$@"
