# Without a usable WebView2 runtime the program tells the user in a message box and on standard
# error, and ends with 101 once the box is closed: with a loader that finds no runtime, and with no
# loader beside the program at all.
source "$(dirname "$0")/road_session.sh" "$1"

# close_box NAME: waits for the program's message box and presses its button.
close_box() {
  local box
  box=$(timeout "$start_limit" xdotool search --sync --limit 1 --onlyvisible --name '^Wendra$' 2>/dev/null | head -1)
  [[ -n $box ]] || fail "$1: no message box"
  # The key through the X server's keyboard: one sent to the window alone is seen again by the
  # next program's box.
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key Return
}

check_ended() {
  local name=$1
  wait_exit "$name" "$start_limit" || { xdotool search --onlyvisible --name '^Wendra$' key --window %@ Return; fail "$name: still running"; }
  [[ $code == 101 ]] || fail "$name: ended with $code, not 101"
  wait_for "$name" '^error while running the application: the WebView2 runtime is missing: ' 1 >/dev/null ||
    fail "$name: no line on standard error"
  (($(count "$name" '^') == 1)) || fail "$name: printed more than the one line"
}

# The program beside the fake loader, which finds no runtime when told so.
beside_fake=$(mktemp -d)
cp "$programs/Wendra.exe" "$2" "$beside_fake/"
WENDRA_FAKE_WEBVIEW2_ABSENT=1 start absent "$beside_fake/Wendra.exe"
close_box absent
check_ended absent
rm -rf "$beside_fake"

alone=$(mktemp -d)
cp "$programs/Wendra.exe" "$alone/"
start no_loader "$alone/Wendra.exe"
close_box no_loader
check_ended no_loader
rm -rf "$alone"
echo "missing runtime: a message box, one line on standard error, exit code 101 (no runtime, no loader)"
