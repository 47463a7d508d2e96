# The clipboard written by the Win32 backend is read by an X11 program (xclip) as the same text,
# and the other way round.
source "$(dirname "$0")/road_session.sh" "$1"

start probe "$programs/services_probe.exe"
wait_for probe '^ready' 30 >/dev/null || fail "the probe did not start"

say probe "write from wendra → x11 ✓ 😀"
wait_for probe '^written' >/dev/null || fail "the clipboard was not written"
seen=""
for attempt in $(seq 40); do
  seen=$(xclip -o -selection clipboard 2>/dev/null) && [[ $seen == "from wendra → x11 ✓ 😀" ]] && break
  sleep 0.05
done
[[ $seen == "from wendra → x11 ✓ 😀" ]] || fail "xclip read '$seen'"

printf '%s' "from x11 → wendra ✓ 😀" >"$work/x11-text"
start_native xclip xclip -quiet -i -selection clipboard "$work/x11-text"
read_back=""
for attempt in $(seq 20); do
  say probe read
  read_back=$(wait_for probe '^clipboard from x11 → wendra ✓ 😀$' 1) && break
done
[[ -n $read_back ]] || fail "the backend did not read the X11 clipboard"

say probe quit
wait_exit probe; [[ $code == 0 ]] || fail "the probe did not end with 0"
echo "clipboard: both ways"
