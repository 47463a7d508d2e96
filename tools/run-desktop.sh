#!/bin/sh
# Runs a desktop program (default: build/wendra) on the current display, or, when there is
# none, on a private Xvfb display with openbox, stopping both when the program ends.
#   tools/run-desktop.sh [program [args...]]
# Environment: WENDRA_SCREEN (default 1280x1024x24).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$here/build/wendra"
command -v "$1" >/dev/null 2>&1 || { echo "no program at $1: build it first (make build)" >&2; exit 2; }

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "No display, and Xvfb is not installed: apt-get install xvfb openbox, or run on a desktop." >&2
  exit 2
fi
echo "No display: starting the program on a private Xvfb display with openbox."
. "$here/tools/x-session.sh"
trap x_session_stop EXIT
x_session_start "${WENDRA_SCREEN:-1280x1024x24}" || exit 1
if command -v openbox >/dev/null 2>&1; then x_session_start_wm || exit 1; fi
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent}" NO_AT_BRIDGE=1
echo "DISPLAY=$DISPLAY (watch it with: x11vnc -display $DISPLAY, or xwd -root -display $DISPLAY)"
"$@" &
program=$!
trap 'kill $program 2>/dev/null' INT TERM
wait $program
code=$?
exit $code
