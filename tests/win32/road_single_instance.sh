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

# Another program took the names before the program started: a start hands nothing to it.
start squatter "$programs/pipe_squatter.exe" com.wendra.probe
wait_for squatter '^squatting$' 20 >/dev/null || fail "the squatter did not take the names"
start late "$programs/services_probe.exe" --single-instance "wendra://auth?code=for-the-squatter"
ends_with_zero late "the later start did not end with 0"
wait_for late '^the single-instance pipe is served by another program' 5 >/dev/null ||
  fail "the later start did not refuse the squatted pipe"
wait_for squatter '^closed$' 20 >/dev/null || fail "the later start never left the squatted pipe"
(($(count squatter '^got') == 0)) || fail "the squatter received: $(output squatter | grep -a '^got')"
echo "single instance: the link handed over, the later starts ended with 0, a squatted pipe got nothing"
