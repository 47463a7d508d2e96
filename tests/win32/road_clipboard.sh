# The clipboard written by the Win32 backend is read by an X11 program (xclip) as the same text,
# and the other way round.
source "$(dirname "$0")/road_session.sh" "$1"

start_probe probe

step probe "write from wendra → x11 ✓ 😀" '^written' "the clipboard was not written"
seen=""
for attempt in $(seq 40); do
  seen=$(xclip -o -selection clipboard 2>/dev/null) && [[ $seen == "from wendra → x11 ✓ 😀" ]] && break
  sleep 0.05
done
[[ $seen == "from wendra → x11 ✓ 😀" ]] || fail "xclip read '$seen'"

printf '%s' "from x11 → wendra ✓ 😀" >"$work/x11-text"
start_native xclip xclip -quiet -i -selection clipboard "$work/x11-text"
ask_until probe read '^clipboard from x11 → wendra ✓ 😀$' 20 >/dev/null ||
  fail "the backend did not read the X11 clipboard"

say probe quit
ends_with_zero probe "the probe did not end with 0"
echo "clipboard: both ways"
