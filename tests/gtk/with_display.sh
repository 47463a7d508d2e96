#!/bin/sh
# with_display.sh <command...>: runs the command on a private Xvfb display with openbox, with a
# fresh home, data and runtime folder and no session bus, then stops everything it started.
set -u
for tool in Xvfb openbox xprop; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (apt-get install xvfb openbox xdotool x11-utils imagemagick)" >&2; exit 1; }
done
. "$(dirname "$0")/../../tools/x-session.sh"
home=$(mktemp -d /tmp/wendra-desktop-test.XXXXXX)
finish() {
  x_session_stop
  rm -rf "$home"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1
x_session_start 1280x1024x24 || exit 1
x_session_start_wm || exit 1
"$@"
