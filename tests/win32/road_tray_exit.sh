# No icon is left in the notification area once the program has ended: a tray host of our own
# keeps each icon until it is deleted, as the Windows taskbar does. Quitting from the icon's menu
# and the update's installer hand-off both take the icon away before the process ends.
source "$(dirname "$0")/road_session.sh" "$1"

# How many icons the tray host holds now.
icons_held() { output host | grep -aE '^held ' | tail -1 | cut -d' ' -f2; }

start host "$programs/tray_host.exe"
wait_started host '^(ready|another|cannot)'
[[ $started == ready ]] || fail "the tray host did not start: $started"

# Quit from the menu the icon opens.
start_probe quitter --tray
wait_count host '^add ' 1 "$start_limit" || fail "the icon was not added to the tray host"
[[ $(icons_held) == 1 ]] || fail "the tray host holds $(icons_held) icons after the add"
say host "right-click 400 400"
wait_count quitter '^tray right down' 1 60 || fail "a right click on the icon gave no right press"
wait_until 60 menu_window || fail "a right click on the icon opened no menu"
read -r _ x y width height <<<"$(menu_window)"
# Two items: "Settings" in the upper half, "Quit Wendra" in the lower.
xdotool mousemove $((x + width / 2)) $((y + height * 3 / 4))
sleep 0.2
xdotool click 1
wait_for quitter '^menu quit' 60 >/dev/null || fail "choosing Quit Wendra did not quit"
ends_with_zero quitter "Quit Wendra did not end the program with 0" 60
[[ $(icons_held) == 0 ]] || fail "after Quit Wendra the tray still holds $(icons_held) icon(s)"

# The update's hand-off to the installer.
export WENDRA_TEST_INSTALLER_RECORD
WENDRA_TEST_INSTALLER_RECORD=$(windows_path "$work/installer.record")
start_probe updater --tray
wait_count host '^add ' 2 "$start_limit" || fail "the second program's icon was not added"
[[ $(icons_held) == 1 ]] || fail "the tray host holds $(icons_held) icons after the second add"
say updater "hand-off $(windows_path "$programs/test_installer.exe")"
ends_with_zero updater "the hand-off did not end the program with 0" 60
wait_until 60 test -s "$work/installer.record" || fail "the installer was not started"
[[ $(icons_held) == 0 ]] || fail "after the update's hand-off the tray still holds $(icons_held) icon(s)"
echo "tray exit: no icon left in the tray after Quit Wendra or after the update's hand-off"
