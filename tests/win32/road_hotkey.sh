# Ctrl+Shift+T pressed with xdotool reaches the shortcut handler once per press, with one release
# each; holding the keys (the X server repeats them) still gives one press; the wait before the
# simulated copy lasts while the keys are held.
source "$(dirname "$0")/road_session.sh" "$1"

start_probe probe --hotkey --window
wait_for probe '^hotkey registered' 5 >/dev/null || fail "the hot key was not registered"
# WM_HOTKEY comes while a Wine window has the X focus.
focus_window "Wendra probe"

for press in 1 2 3; do
  xdotool key ctrl+shift+t
  wait_count probe '^shortcut released' "$press" || fail "press $press: no release"
done
(($(count probe '^shortcut pressed') == 3)) || fail "three presses gave $(count probe '^shortcut pressed') pressed events"

xdotool keydown ctrl+shift+t
sleep 1.5
xdotool keyup t shift ctrl
wait_count probe '^shortcut released' 4 || fail "the hold gave no release"
sleep 0.3
(($(count probe '^shortcut pressed') == 4)) || fail "the hold gave $(($(count probe '^shortcut pressed') - 3)) presses"
(($(count probe '^shortcut released') == 4)) || fail "the hold gave $(($(count probe '^shortcut released') - 3)) releases"

# The simulated copy waits while the shortcut's keys are held, and goes on once they are up.
xdotool keydown ctrl+shift+t
wait_count probe '^shortcut pressed' 5 || fail "the fifth press did not arrive"
say probe wait-keys
sleep 0.5
(($(count probe '^keys up') == 0)) || fail "the wait ended while the keys were held"
xdotool keyup t shift ctrl
wait_count probe '^keys up' 1 5 || fail "the wait did not end once the keys were up"

# A second T tapped while Control and Shift stay down is a second press.
xdotool keydown ctrl+shift
xdotool key t
wait_count probe '^shortcut released' 6 || fail "the first tap under held modifiers gave no release"
xdotool key t
wait_count probe '^shortcut pressed' 7 || fail "a second T tapped under held modifiers was dropped"
xdotool keyup shift ctrl

# Keys held past the wait's bound: the wait gives up and lets the modifiers up before going on.
xdotool keydown ctrl+shift
say probe wait-keys
wait_count probe '^keys up' 2 10 || fail "the wait did not give up"
wait_for probe "^the shortcut's keys were still down after 2 s" 5 >/dev/null || fail "the give-up said nothing"
say probe modifiers
wait_for probe '^modifiers up$' 5 >/dev/null || fail "the held modifiers were not let up: $(output probe | tail -1)"
xdotool keyup shift ctrl

say probe quit
ends_with_zero probe "the probe did not end with 0"
echo "hot key: one press per press, one for a hold, a second tap under held modifiers, a give-up that lets them up"
