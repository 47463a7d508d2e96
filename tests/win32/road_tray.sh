# The tray icon docks in trayer: a left click shows main (and opens no menu), a right click opens
# the menu and "Quit Wendra" ends the program with 0. After the tray host starts again, a
# broadcast "TaskbarCreated" brings the icon back with its clicks working.
source "$(dirname "$0")/road_session.sh" "$1"

start_trayer() {
  start_native "trayer$1" trayer --edge top --align left --widthtype pixel --width 64 --heighttype pixel \
    --height 32 --SetDockType false
  sleep 0.7
}

click_icon() {
  xdotool mousemove 16 16
  sleep 0.1
  xdotool click "$1"
}

start_trayer 1
start_probe probe --tray
sleep 1

say probe main-visible
wait_count probe '^main hidden' 1 || fail "main is not hidden at start"
click_icon 1
wait_count probe '^tray left up' 1 || fail "a left click gave no left release"
say probe main-visible
wait_count probe '^main visible' 1 || fail "a left click did not show main"
sleep 0.3
menu_window >/dev/null && fail "a left click opened the menu"

# The tray host starts again; the broadcast brings the icon back.
kill "${pids[trayer1]}"
wait "${pids[trayer1]}" 2>/dev/null
unset "pids[trayer1]"
start_trayer 2
"$wine" "$programs/taskbar_created.exe" || fail "the broadcast failed"
sleep 1
click_icon 1
wait_count probe '^tray left up' 2 || fail "after TaskbarCreated a left click gave no left release"

click_icon 3
wait_count probe '^tray right down' 1 || fail "a right click gave no right press"
menu=""
for attempt in $(seq 40); do
  menu=$(menu_window) && break
  sleep 0.05
done
[[ -n $menu ]] || fail "a right click opened no menu"
read -r _ x y width height <<<"$menu"
# Two items: "Settings" in the upper half, "Quit Wendra" in the lower.
xdotool mousemove $((x + width / 2)) $((y + height * 3 / 4))
sleep 0.2
xdotool click 1
wait_for probe '^menu quit' 5 >/dev/null || fail "choosing the lower item did not send quit"
ends_with_zero probe "Quit Wendra did not end the program with 0"
echo "tray: left click shows main, right click opens the menu, Quit Wendra exits 0, icon back after TaskbarCreated"
