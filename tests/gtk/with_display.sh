#!/bin/sh
# with_display.sh <command...>: runs the command on a private Xvfb display with openbox, with a
# fresh home, data and runtime folder and no session bus, then stops everything it started.
set -u
for tool in Xvfb openbox; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (apt-get install xvfb openbox xdotool x11-utils imagemagick)" >&2; exit 1; }
done
home=$(mktemp -d /tmp/wendra-desktop-test.XXXXXX)
mkdir -p "$home/run" && chmod 700 "$home/run"
fifo="$home/display"; mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$home/xvfb.log" 2>&1 &
xvfb=$!
number=
read -r number <"$fifo"
[ -n "$number" ] || { echo "Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; kill $xvfb 2>/dev/null; exit 1; }
export DISPLAY=":$number" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1
openbox >"$home/openbox.log" 2>&1 &
wm=$!
sleep 0.5
"$@"
code=$?
kill $wm 2>/dev/null
kill $xvfb 2>/dev/null
wait $wm $xvfb 2>/dev/null
rm -rf "$home"
exit $code
