# A second start hands its wendra: link to the first and ends with 0; a start with any other
# argument asks the first to show main; the first runs on.
source "$(dirname "$0")/road_session.sh" "$1"

start_probe first --single-instance

start second "$programs/services_probe.exe" --single-instance "wendra://auth?code=abc 123"
ends_with_zero second "the second start did not end with 0" "$start_limit"
wait_for first '^handed wendra://auth\?code=abc 123$' 5 >/dev/null || fail "the link did not reach the first"

start third "$programs/services_probe.exe" --single-instance "https://elsewhere.invalid/x"
ends_with_zero third "the third start did not end with 0" "$start_limit"
wait_for first '^handed show$' 5 >/dev/null || fail "a start without a wendra: link did not ask for main"
(($(count first '^handed') == 2)) || fail "the first instance got $(count first '^handed') hand-overs"

say first quit
ends_with_zero first "the first instance did not end with 0"
echo "single instance: the link handed over, the later starts ended with 0"
