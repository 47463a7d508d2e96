#!/bin/sh
# program_test.sh <wendra> <screenshot folder>: on the current display, the program starts with
# three windows of the configured titles and inner sizes, only "Wendra" (main) is mapped, a
# screenshot of main is written to <screenshot folder>/main.png, and closing main leaves the
# program running.
set -u
program=$1
shots=$2
mkdir -p "$shots"
log=$(mktemp)
"$program" >"$log" 2>&1 &
pid=$!
failed=0
fail() { echo "FAIL: $*"; failed=1; }

window_of() {  # our normal top-level window with exactly this title (xdotool ignores case; the
               # tray icon's window has a title too, but is no normal window)
  for id in $(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id")" = "$1" ] || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_NORMAL || continue
    echo "$id"; return
  done
}
field() { xwininfo -id "$1" | sed -n "s/^ *$2: *//p"; }

main=
i=0
while [ $i -lt 300 ]; do  # up to 30 s
  kill -0 $pid 2>/dev/null || break
  main=$(window_of Wendra)
  [ -n "$main" ] && [ "$(field "$main" 'Map State')" = IsViewable ] && break
  main=
  sleep 0.1; i=$((i + 1))
done
[ -n "$main" ] || { fail "main window never appeared"; cat "$log"; kill $pid 2>/dev/null; exit 1; }

check() {  # title width height map-state
  id=$(window_of "$1")
  [ -n "$id" ] || { fail "no window titled '$1'"; return; }
  [ "$(field "$id" Width)x$(field "$id" Height)" = "$2x$3" ] || fail "'$1' is $(field "$id" Width)x$(field "$id" Height), not $2x$3"
  [ "$(field "$id" 'Map State')" = "$4" ] || fail "'$1' map state is $(field "$id" 'Map State'), not $4"
}
check "Wendra" 800 760 IsViewable
check "Wendra Status" 250 80 IsUnMapped
check "Wendra Preview" 560 420 IsUnMapped

sleep 3  # let the page paint
import -window "$main" "$shots/main.png" 2>/dev/null || xwd -silent -id "$main" -out "$shots/main.xwd" || fail "no screenshot"
[ -s "$shots/main.png" ] || [ -s "$shots/main.xwd" ] || fail "empty screenshot"
echo "screenshot: $shots/main.png"

kill -0 $pid 2>/dev/null || fail "the program ended on its own"

# Closing main through the window manager destroys it; the program runs on.
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4 2>/dev/null
i=0
while [ $i -lt 50 ] && [ -n "$(window_of Wendra)" ]; do sleep 0.1; i=$((i + 1)); done
[ -z "$(window_of Wendra)" ] || fail "main is still there after alt+F4"
sleep 0.5
kill -0 $pid 2>/dev/null || fail "the program ended when main was closed"
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ $failed -eq 0 ] || cat "$log"
rm -f "$log"
exit $failed
