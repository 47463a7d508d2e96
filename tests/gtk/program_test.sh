#!/bin/sh
# program_test.sh <wendra> <screenshot folder>: on the current display, the program starts with
# three windows of the configured titles and inner sizes, only "Wendra" (main) is mapped, and a
# screenshot of main is written to <screenshot folder>/main.png.
set -u
program=$1
shots=$2
mkdir -p "$shots"
log=$(mktemp)
"$program" >"$log" 2>&1 &
pid=$!
failed=0
fail() { echo "FAIL: $*"; failed=1; }

window_of() {  # the X window of our process with exactly this title (xdotool matches ignoring case)
  for id in $(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id")" = "$1" ] && { echo "$id"; return; }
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
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ $failed -eq 0 ] || cat "$log"
rm -f "$log"
exit $failed
