# The event table's Ctrl+C and Ctrl+V copy from and paste into an EDIT control of another
# process; a character the layout has no key for arrives through the Unicode form; a minimised
# target is restored and gets the paste.
source "$(dirname "$0")/road_session.sh" "$1"
targets=$2

start target "$targets/edit_target.exe"
wait_started target '^hwnd '
hwnd=${started#hwnd }
start_probe probe
focus_window "Edit target"

# select TEXT: the target's text becomes TEXT, all of it selected.
# (selecting empties the clipboard: write it afterwards)
select_text() { step target "select $1" '^selected' "the target did not select"; }
# send_keys REQUEST WHAT: the probe sends the keys of REQUEST.
send_keys() { step probe "$1" '^sent' "$2 not sent"; }
# write_clipboard TEXT: the probe puts TEXT on the clipboard.
write_clipboard() { step probe "write $1" '^written' "the clipboard was not written"; }
# target_text_is TEXT: the target's text becomes TEXT soon.
target_text_is() { ask_until target text "^text $1\$" >/dev/null; }

# Copy: the target's selection reaches the clipboard.
select_text "copied from the target"
send_keys copy copy
ask_until probe read '^clipboard copied from the target$' >/dev/null ||
  fail "Ctrl+C did not copy the target's selection"

# Paste: the clipboard replaces the target's selection.
select_text "to be replaced"
write_clipboard "pasted by wendra"
send_keys paste paste
target_text_is "pasted by wendra" || fail "Ctrl+V did not paste into the target"

# Characters without a key of the layout: the Unicode form.
select_text x
send_keys "type a€ł😀" typing
target_text_is "a€ł😀" || fail "the characters did not arrive"

# A minimised target is restored and gets the paste.
select_text "before minimising"
write_clipboard "restored and pasted"
step target minimize '^minimized' "the target did not minimise"
sleep 0.3
say target state
wait_for target '^state iconic' 5 >/dev/null || fail "the target is not minimised"
send_keys "restore-paste $hwnd" "restore and paste"
target_text_is "restored and pasted" || fail "the restored target did not get the paste"
say target state
wait_for target '^state normal' 5 >/dev/null || fail "the target was not restored"

say probe quit
ends_with_zero probe "the probe did not end with 0"
echo "keys: copy, paste, Unicode form and restore-and-paste reached the target"
