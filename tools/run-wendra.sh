#!/usr/bin/env bash
# Starts the stand-in service on port 3000 (unless one already answers there) and the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
if [[ ! -x $build/wendra ]]; then
  echo "The desktop program was not built ($build/wendra is missing): the GTK/WebKitGTK build needs libgtk-3-dev and libwebkit2gtk-4.1-dev."
  exit 1
fi
service_pid=""
if ! curl -s -o /dev/null --max-time 1 http://127.0.0.1:3000/; then
  "$build/wendra-devservice" --port 3000 &
  service_pid=$!
  trap '[[ -n $service_pid ]] && kill $service_pid 2>/dev/null' EXIT
  for _ in $(seq 50); do curl -s -o /dev/null --max-time 1 http://127.0.0.1:3000/ && break; sleep 0.1; done
fi
# Without a display this says so and runs Wendra on a private Xvfb display with openbox.
tools/run-desktop.sh "$build/wendra"
