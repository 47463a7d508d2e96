# The event table's Ctrl+C and Ctrl+V copy from and paste into an EDIT control of another
# process; a character the layout has no key for arrives through the Unicode form; a minimised
# target is restored and gets the paste.
source "$(dirname "$0")/road_session.sh" "$1"
targets=$2

start target "$targets/edit_target.exe"
hwnd=$(wait_for target '^hwnd ' 30) || fail "the target did not start"
hwnd=${hwnd#hwnd }
start probe "$programs/services_probe.exe"
wait_for probe '^ready' 30 >/dev/null || fail "the probe did not start"
window=$(x_window_named "Edit target")
[[ -n $window ]] || fail "no target window"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3

# Copy: the target's selection reaches the clipboard.
say target "select copied from the target"
wait_for target '^selected' >/dev/null || fail "the target did not select"
say probe copy
wait_count probe '^sent' 1 || fail "copy not sent"
copied=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  say probe read
  copied=$(wait_for probe '^clipboard copied from the target$' 1) && break
done
[[ -n $copied ]] || fail "Ctrl+C did not copy the target's selection"

# Paste: the clipboard replaces the target's selection.
say probe "write pasted by wendra"
wait_for probe '^written' >/dev/null || fail "the clipboard was not written"
say target "select to be replaced"
wait_count target '^selected' 2 || fail "the target did not select"
say probe paste
wait_count probe '^sent' 2 || fail "paste not sent"
pasted=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  say target text
  pasted=$(wait_for target '^text pasted by wendra$' 1) && break
done
[[ -n $pasted ]] || fail "Ctrl+V did not paste into the target"

# Characters without a key of the layout: the Unicode form.
say target "select x"
wait_count target '^selected' 3 || fail "the target did not select"
say probe "type a€ł😀"
wait_count probe '^sent' 3 || fail "typing not sent"
typed=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  say target text
  typed=$(wait_for target '^text a€ł😀$' 1) && break
done
[[ -n $typed ]] || fail "the characters did not arrive"

# A minimised target is restored and gets the paste.
say probe "write restored and pasted"
wait_count probe '^written' 2 || fail "the clipboard was not written"
say target "select before minimising"
wait_count target '^selected' 4 || fail "the target did not select"
say target minimize
wait_for target '^minimized' >/dev/null || fail "the target did not minimise"
sleep 0.3
say target state
wait_for target '^state iconic' 5 >/dev/null || fail "the target is not minimised"
say probe "restore-paste $hwnd"
wait_count probe '^sent' 4 || fail "restore and paste not sent"
restored=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  say target text
  restored=$(wait_for target '^text restored and pasted$' 1) && break
done
[[ -n $restored ]] || fail "the restored target did not get the paste"
say target state
wait_for target '^state normal' 5 >/dev/null || fail "the target was not restored"

say probe quit
wait_exit probe; [[ $code == 0 ]] || fail "the probe did not end with 0"
echo "keys: copy, paste, Unicode form and restore-and-paste reached the target"
