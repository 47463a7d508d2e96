# The installer hand-off writes the installer out, starts it with the update's arguments through
# the Windows shell and ends the program with 0.
source "$(dirname "$0")/road_session.sh" "$1"

export WENDRA_TEST_INSTALLER_RECORD
WENDRA_TEST_INSTALLER_RECORD=$(windows_path "$work/installer-record.txt")
start handoff "$programs/handoff_probe.exe" "$(windows_path "$programs/test_installer.exe")"
wait_exit handoff "$start_limit"
[[ $code == 0 ]] || fail "the hand-off ended with $code"
for attempt in $(seq 100); do
  [[ -s $work/installer-record.txt ]] && break
  sleep 0.05
done
recorded=$(tr -d '\r' <"$work/installer-record.txt" 2>/dev/null)
[[ $recorded == $'started\n/S\n/UPDATE' ]] || fail "the installer recorded '$recorded'"
echo "installer hand-off: the installer started with /S and the program ended with 0"
