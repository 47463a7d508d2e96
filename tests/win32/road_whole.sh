# The whole road of the Windows program under Wine: Wendra.exe with the fake web views beside it,
# signed in as a user does it (the browser sign-in's hand-back link given to a second start, the
# session the code is traded for synced as the main page does it), captures the selection of a
# Win32 target with Ctrl+Shift+T, streams the rewrite into the preview view, pastes the accepted
# text back into the target and records it in the service's history; a slash command expands
# without the preview, one with a placeholder is filled in by the main page and accepted; a
# message from a remote document is refused.
# Usage: road_whole.sh <folder of Wendra.exe and the fake loader> <folder of edit_target.exe>
#        <fake_webview2_ctl.exe> <wendra-devservice of the Linux build>
programs=$1 targets=$2 ctl=$3
devservice=${WENDRA_DEVSERVICE:-$4}
if [[ ! -x $devservice ]]; then
  echo "whole road skipped: no stand-in service at $devservice (build the Linux tree's wendra-devservice first)"
  exit 77
fi
source "$(dirname "$0")/road_session.sh" "$programs"

pipe="\\\\.\\pipe\\wendra-whole-road-$$"
local_page=wendra-app://localhost/index.html

# control REQUEST: one request to the fake web views of the running program; prints the reply.
control() { "$wine" "$ctl" "$pipe" "$1" 2>>"$work/control.out" | tr -d '\r'; }

# log_of VIEW: the web messages the program has posted to VIEW so far, one JSON text a line.
log_of() {
  control '{"op":"log","since":0}' |
    jq -c --argjson view "$1" '.entries[]? | select(.view == $view and .kind == "post_json") | .text | fromjson' \
      2>/dev/null
}

# post VIEW SOURCE ID COMMAND ARGS: a page's command call as a web message from SOURCE's top
# document; prints the control's reply.
post() {
  local message request
  message=$(jq -cn --argjson id "$3" --arg cmd "$4" --argjson args "$5" '{id: $id, cmd: $cmd, args: $args}')
  request=$(jq -cn --argjson view "$1" --arg source "$2" --arg json "$message" \
    '{op: "post", view: $view, source: $source, json: $json}')
  control "$request"
}

# answer_of VIEW ID [SECONDS]: waits for the program's answer to call ID in VIEW; prints it.
answer_of() {
  local view=$1 id=$2 limit=${3:-20} found
  for ((tick = 0; tick < limit * 4; tick++)); do
    found=$(log_of "$view" | jq -c --argjson id "$id" 'select(.kind == "answer" and .id == $id)' | head -1)
    [[ -n $found ]] && { printf '%s\n' "$found"; return 0; }
    sleep 0.25
  done
  return 1
}

next_call=1
# call VIEW COMMAND ARGS: posts the call from the local page and waits for a good answer.
call() {
  local view=$1 id=$((next_call++)) delivered answer
  delivered=$(post "$view" "$local_page" "$id" "$2" "$3")
  [[ $delivered == *'"delivered":true'* ]] || fail "$2: the message was not delivered ($delivered)"
  answer=$(answer_of "$view" "$id") || fail "$2: no answer from the program"
  [[ $(jq -r .ok <<<"$answer") == true ]] || fail "$2: refused: $answer"
}

# The stand-in service.
start_native service "$devservice" --port 0 --fast-hash --stream-delay-ms 20
wait_started service '^Listening on http://127\.0\.0\.1:[0-9]+'
listening=$started
base=${listening#Listening on }
# 1. The program starts with its three views, each with the page's bridge added on document
# creation and then showing the page.
WENDRA_FAKE_WEBVIEW2_PIPE=$pipe start app "$programs/Wendra.exe"
# A loaded machine can take a while to start a Wine program: the views are asked for until they
# are there or the program ends (an empty reply, from a pipe not yet served, is no answer).
three_views() { [[ -n $views ]] && jq -e --arg page "$local_page" 'length == 3 and all(.[]; .uri == $page)' <<<"$views" >/dev/null 2>&1; }
started=$SECONDS
while ((SECONDS - started < 90)); do
  views=$(control '{"op":"views"}')
  three_views && break
  kill -0 "${pids[app]}" 2>/dev/null || fail "the program ended before its views were there"
  sleep 0.25
done
summary() { jq -c '[.[]? | {view, uri, scripts: (.scripts_on_document_created | length)}]' <<<"$views" 2>&1; }
three_views || fail "no three views showing the page: $(summary)"
for label in main preview status; do
  view=$(jq -r --arg marker "const label = \"$label\";" \
    '.[] | select(any(.scripts_on_document_created[]; contains($marker))) | .view' <<<"$views" | head -1)
  [[ -n $view ]] || fail "no view of $label with the page's bridge script: $(summary)"
  declare "view_$label=$view"
  # The bridge is in place before the page's first document starts.
  kinds=$(control '{"op":"log","since":0}' |
    jq -r --argjson view "$view" '[.entries[] | select(.view == $view) | .kind] | join(" ")')
  [[ $kinds == *add_script*navigate* && $kinds != *navigate*add_script* ]] ||
    fail "the view of $label did not add its scripts before its page ($kinds)"
done

# 2. The browser sign-in: the main page listens for the program's links; the user signs in on the
# service's desktop page, whose answer sends the browser to a wendra: link, which starts the
# program a second time with it; the second start hands the link over and ends.
call "$view_main" plugin:event\|listen '{"event":"deep-link://new-url","target":{"kind":"Any"}}'
link=$(curl -sS --max-time 10 -o /dev/null -D - --data-urlencode email=demo@wendra.dev \
  --data-urlencode password=wendra-demo "$base/desktop-auth" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
[[ $link == wendra://auth\?code=* ]] || fail "the browser sign-in gave no hand-back link: $link"
start second "$programs/Wendra.exe" "$link"
ends_with_zero second "the second start with the hand-back link did not end with 0"
handed=
for ((tick = 0; tick < 80; tick++)); do
  handed=$(log_of "$view_main" | jq -r 'select(.kind == "event" and .event == "deep-link://new-url") | .payload[0]' |
    head -1)
  [[ -n $handed ]] && break
  sleep 0.25
done
[[ $handed == "$link" ]] || fail "the main page did not get the hand-back link (got '$handed')"
# What the main page does with the link: it asks its window forward and trades the code for a session.
call "$view_main" plugin:window\|show '{"label":"main"}'
call "$view_main" plugin:window\|set_focus '{"label":"main"}'
code=${link#wendra://auth?code=}
signed_in=$(curl -sS --max-time 10 -H 'Content-Type: application/json' -d "$(jq -cn --arg code "$code" '{code: $code}')" \
  "$base/api/auth/desktop/exchange")
token=$(jq -r '.token // empty' <<<"$signed_in" 2>/dev/null)
user_id=$(jq -r '.user.id // empty' <<<"$signed_in" 2>/dev/null)
[[ -n $token && -n $user_id ]] || fail "the hand-back code gave no session: $signed_in"
# As the page does: the first organisation is the current one, and its commands go to the program.
organization=$(curl -sS --max-time 10 -H "Authorization: Bearer $token" "$base/api/organizations?userId=$user_id" |
  jq -c '.organizations[0] // empty' 2>/dev/null)
[[ $(jq -r .id <<<"$organization" 2>/dev/null) == org_acme ]] || fail "the demo account's first organisation: $organization"
commands=$(curl -sS --max-time 10 -H "Authorization: Bearer $token" "$base/api/commands?orgId=org_acme" |
  jq -c '[.commands[] | {id, trigger, template}]' 2>/dev/null)
[[ $commands == '['*'"trigger":"obrigado"'* ]] || fail "no command list from the stand-in service: $commands"

# 3. The page's session reaches the program through its own sync commands, in the page's order.
call "$view_main" sync_org "$(jq -c '{orgId: .id, orgName: .name}' <<<"$organization")"
call "$view_main" set_api_url "$(jq -cn --arg url "$base" '{url: $url}')"
call "$view_main" sync_user "$(jq -cn --arg user "$user_id" '{userId: $user}')"
call "$view_main" sync_token "$(jq -cn --arg token "$token" '{token: $token}')"
call "$view_main" sync_commands "$(jq -cn --argjson commands "$commands" '{commands: $commands}')"
wait_for app '^Token synced$' 5 >/dev/null || fail "the program did not take the token"
wait_for app '^Synced org: Acme Moda \(org_acme\)$' 5 >/dev/null || fail "the program did not take the organisation"
wait_for app "^Synced $(jq length <<<"$commands") commands$" 5 >/dev/null || fail "the program did not take the commands"

# The main page listens for a command's placeholders, the preview page for the rewrite's events,
# as each does once it has loaded.
call "$view_main" plugin:event\|listen '{"event":"fill-variables","target":{"kind":"Any"}}'
for event in refactor-reset refactor-chunk refactor-done refactor-error; do
  call "$view_preview" plugin:event\|listen "$(jq -cn --arg event "$event" '{event: $event, target: {kind: "Any"}}')"
done

# 4. A selection in a Win32 target, captured with the shortcut while the target is in front.
start target "$targets/edit_target.exe"
wait_started target '^hwnd '
original="oi, o cliente tem um problema"
expected=$'Oi, o parceiro tem um desafio.\n\nCom carinho, Equipe Acme'
target_window=$(x_window_named "Edit target")
[[ -n $target_window ]] || fail "no target window"
# wait_target_text TEXT: until the target's control holds TEXT (the paste comes from a worker of
# the program, after its history report); the last text read is in $pasted, escaped.
wait_target_text() {
  local want asked tries
  want=$(printf '%s' "$1" | sed -z 's/\\/\\\\/g; s/\r/\\r/g; s/\n/\\n/g')
  for ((tries = 0; tries < 40; tries++)); do
    asked=$(count target '^escaped ')
    say target escaped
    wait_count target '^escaped ' $((asked + 1)) 5 || return 1
    pasted=$(output target | grep -a '^escaped ' | tail -1)
    pasted=${pasted#escaped }
    [[ $pasted == "$want" ]] && return 0
    sleep 0.25
  done
  return 1
}

# press_shortcut TEXT: selects TEXT in the target and presses Ctrl+Shift+T while the target has
# the focus, until the program captures TEXT. Pressed again only when the program saw no press, or
# when its capture ended without a text (the clipboard read failed; nothing was started): a second
# capture of the text would start a second rewrite.
press_shortcut() {
  local captured=$1 pressed selected tries clipboard
  for ((tries = 0; tries < 3; tries++)); do
    selected=$(count target '^selected$')
    say target "select $captured"
    wait_count target '^selected$' $((selected + 1)) 5 || fail "the target did not select '$captured'"
    pressed=$(count app '^Shortcut Cmd/Ctrl \+ Shift \+ T Triggered!$')
    xdotool windowactivate --sync "$target_window" 2>/dev/null || xdotool windowfocus --sync "$target_window"
    sleep 0.3
    xdotool key ctrl+shift+t
    wait_count app '^Shortcut Cmd/Ctrl \+ Shift \+ T Triggered!$' $((pressed + 1)) 5 || continue
    wait_for app "^Captured text: '$captured'$" 10 >/dev/null && return 0
    clipboard=$(xclip -o -selection clipboard 2>&1 | head -c 200)
    echo "capture $((tries + 1)) of '$captured' gave no text (clipboard: $clipboard;" \
      "active window: $(xdotool getactivewindow getwindowname 2>&1))"
  done
  fail "the shortcut captured no '$captured'"
}

press_shortcut "$original"

# The events arrive in order: the reset, chunks that each extend the text so far, then the done
# with both texts.
for ((tick = 0; tick < 120; tick++)); do
  events=$(log_of "$view_preview" | jq -c 'select(.kind == "event")')
  grep -q '"event":"refactor-\(done\|error\)"' <<<"$events" && break
  sleep 0.25
done
grep -q '"event":"refactor-done"' <<<"$events" || fail "no refactor-done in the preview view: $events"
names=$(jq -r .event <<<"$events" | uniq -c | awk '{print $2}' | paste -sd' ')
[[ $names == "refactor-reset refactor-chunk refactor-done" ]] || fail "events out of order ($names): $events"
chunks=$(jq -c 'select(.event == "refactor-chunk") | .payload' <<<"$events")
(($(wc -l <<<"$chunks") > 1)) || fail "the rewrite came in one chunk: $events"
jq -s -e '. as $c | all(range(1; length) as $i | $c[$i] | startswith($c[$i - 1]); .)' <<<"$chunks" >/dev/null ||
  fail "a chunk does not extend the text before it: $chunks"
done_payload=$(jq -c 'select(.event == "refactor-done") | .payload' <<<"$events")
[[ $(jq -r .original <<<"$done_payload") == "$original" ]] || fail "refactor-done names another original: $done_payload"
[[ $(jq -r .refactored <<<"$done_payload") == "$expected" ]] || fail "refactor-done has another rewrite: $done_payload"
[[ $(jq -s -r '.[-1]' <<<"$chunks") == "$expected" ]] || fail "the last chunk is not the whole rewrite: $chunks"
for ((tries = 0; tries < 40; tries++)); do
  [[ -n $(xdotool search --onlyvisible --name '^Wendra Preview$' 2>/dev/null) ]] && break
  sleep 0.25
done
[[ -n $(xdotool search --onlyvisible --name '^Wendra Preview$' 2>/dev/null) ]] || fail "the preview window is not shown"

# 5. Accept from the preview view: the text is pasted into the target and recorded in the history.
call "$view_preview" accept_refactor "$(jq -cn --arg text "$expected" --arg original "$original" \
  '{text: $text, originalText: $original}')"
# The clipboard carries the text with CR LF line ends, as an edit control shows lines.
wait_target_text "${expected//$'\n'/$'\r\n'}" || fail "the target holds '$pasted', not the rewrite"
history=$(curl -sS --max-time 10 -H "Authorization: Bearer $token" "$base/api/history?orgId=org_acme&limit=5")
jq -e --arg original "$original" --arg text "$expected" \
  '.history[0] | .type == "refactor" and .originalText == $original and .refactoredText == $text' \
  <<<"$history" >/dev/null || fail "the history holds no entry of the accepted rewrite: $history"
for ((tries = 0; tries < 20; tries++)); do
  [[ -z $(xdotool search --onlyvisible --name '^Wendra Preview$' 2>/dev/null) ]] && break
  sleep 0.25
done
[[ -z $(xdotool search --onlyvisible --name '^Wendra Preview$' 2>/dev/null) ]] || fail "the preview window stays shown"

# 6. A slash command expands in place, without the preview.
events_before=$(log_of "$view_preview" | grep -c '"kind":"event"')
press_shortcut /obrigado
wait_for app '^Command match: /obrigado -> expanding via API$' 10 >/dev/null || fail "the slash command did not match"
template=$(jq -r '.[] | select(.trigger == "obrigado") | .template' <<<"$commands")
wait_target_text "$template" || fail "the target holds '$pasted', not the command's text"
(($(log_of "$view_preview" | grep -c '"kind":"event"') == events_before)) || fail "the slash command reached the preview"
[[ -z $(xdotool search --onlyvisible --name '^Wendra Preview$' 2>/dev/null) ]] || fail "the slash command showed the preview"

# A command with a placeholder goes to the main page, which fills it in and accepts the result:
# pasted into the target and recorded as a rewrite of the unfilled text.
press_shortcut /ola
wait_for app '^Command match: /ola -> expanding via API$' 10 >/dev/null || fail "the command with a placeholder did not match"
template=$(jq -r '.[] | select(.trigger == "ola") | .template' <<<"$commands")
for ((tries = 0; tries < 40; tries++)); do
  fill=$(log_of "$view_main" | jq -c 'select(.kind == "event" and .event == "fill-variables") | .payload' | tail -1)
  [[ -n $fill ]] && break
  sleep 0.25
done
jq -e --arg template "$template" '.template == $template and .variables == ["nome"]' <<<"$fill" >/dev/null 2>&1 ||
  fail "fill-variables did not bring the command's text and its placeholder: ${fill:-nothing}"
filled=${template//\{nome\}/Ana}
call "$view_main" accept_refactor "$(jq -cn --arg text "$filled" --arg original "$template" \
  '{text: $text, originalText: $original}')"
wait_target_text "$filled" || fail "the target holds '$pasted', not the filled-in command"
history=$(curl -sS --max-time 10 -H "Authorization: Bearer $token" "$base/api/history?orgId=org_acme&limit=5")
jq -e --arg original "$template" --arg text "$filled" \
  '.history[0] | .type == "refactor" and .originalText == $original and .refactoredText == $text' \
  <<<"$history" >/dev/null || fail "the history holds no entry of the filled-in command: $history"

# 7. A document from elsewhere reaches none of the program's commands: the answer is a refusal
# and the program's state stays as it was.
lines_before=$(count app '^')
id=$((next_call++))
delivered=$(post "$view_main" https://example.invalid/ "$id" sync_token '{"token":"stolen"}')
[[ $delivered == *'"delivered":true'* ]] || fail "the remote message was not delivered ($delivered)"
answer=$(answer_of "$view_main" "$id") || fail "no answer to the remote message"
jq -e '.ok == false and (.error | contains("not allowed"))' <<<"$answer" >/dev/null ||
  fail "the remote message was not refused: $answer"
sleep 0.5
(($(count app '^') == lines_before)) ||
  fail "the program acted on the remote message: $(output app | tail -n +$((lines_before + 1)))"

echo "whole road: session synced, rewrite streamed to the preview, accepted and pasted, history recorded," \
  "slash commands expanded and filled in, remote message refused"
