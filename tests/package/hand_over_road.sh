#!/usr/bin/env bash
# hand_over_road.sh <wendra> <wendra-devservice>: the browser sign-in of an installed program, as
# a user meets it. On a private Xvfb display (openbox) with a fresh home and no session bus, the
# stand-in service answers on the page's port 3000 and a stand-in browser is the desktop's
# handler of web addresses. The program starts; a click on "Entrar com Google" makes the page open
# the service's sign-in page in that browser; the test signs in there as the user would, takes the
# wendra://auth?code=... link the service answers with and opens it with xdg-open, which finds
# the program through the desktop's handler of wendra: links. The page then exchanges that code
# and signs in: the program reports the session the page pushes to it, and the one-time code is
# used up. Exits 0 when all of that happened; otherwise prints what went wrong and the logs.
set -u
program=$1
devservice=$2
home=$(mktemp -d /tmp/wendra-package-road.XXXXXX)
pids=()

source "$(dirname "$0")/../../tools/x-session.sh"

finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  x_session_stop
  rm -rf "$home"
}
trap finish EXIT

fail() {
  echo "$*"
  for log in program service browser; do
    [[ -s $home/$log.log ]] && { echo "--- $log:"; tail -n 40 "$home/$log.log"; }
  done
  exit 1
}

# Until the command succeeds, bounded generously; nothing here is timed.
wait_for() {  # wait_for <seconds> <command...>
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

mkdir -p "$home/run" "$home/data/applications" "$home/config" "$home/cache"
chmod 700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  XDG_RUNTIME_DIR=$home/run DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION XDG_DATA_DIRS XDG_CONFIG_DIRS BROWSER http_proxy HTTP_PROXY
# The start-up update check asks the release feed over HTTPS: it goes to a closed port.
export https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy=127.0.0.1,localhost,::1 \
  NO_PROXY=127.0.0.1,localhost,::1

# The display and its window manager, each once the one before answers.
x_session_start 1280x1024x24 || fail "no display"
x_session_start_wm || fail "no window manager"

# The stand-in service on the address the page is built for.
"$devservice" --port 3000 --fast-hash >"$home/service.log" 2>&1 &
service_pid=$!
pids+=("$service_pid")
# Ours, not another one that answers there: it says it listens, and it runs on.
service_up() {
  kill -0 "$service_pid" 2>/dev/null || fail "the stand-in service ended (is port 3000 taken?)"
  grep -q '^Listening on http://127.0.0.1:3000$' "$home/service.log"
}
wait_for 60 service_up || fail "the stand-in service does not listen on port 3000"

# The stand-in browser: it notes each address it is asked to open.
cat >"$home/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$home/browser.log"
EOF
chmod +x "$home/browser"
cat >"$home/data/applications/stand-in-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Stand-in browser
Exec=$home/browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
EOF
cat >"$home/config/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=stand-in-browser.desktop
x-scheme-handler/https=stand-in-browser.desktop
EOF

# The handler of wendra: links, as xdg-open looks it up: the one the package registered.
handler=$(xdg-mime query default x-scheme-handler/wendra 2>/dev/null)
[[ $handler == wendra.desktop ]] || fail "xdg-mime names '$handler' as the handler of wendra: links, not wendra.desktop"

"$program" >"$home/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

main_window() {
  local id
  for id in $(xdotool search --all --pid "$program_pid" --name '^Wendra$' 2>/dev/null); do
    [[ $(xdotool getwindowname "$id") == Wendra ]] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    main=$id
    return 0
  done
  return 1
}
main=
wait_for 60 main_window || fail "the program's main window never appeared"

# "Entrar com Google" sits below the sign-in form, centred in the window. Until the page has drawn
# the login screen a click finds nothing, so it is repeated until the browser is asked.
eval "$(xdotool getwindowgeometry --shell "$main")"
browser_asked() {
  [[ -s $home/browser.log ]] && return 0
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
  xdotool mousemove --window "$main" $((WIDTH / 2)) "$google_y" click 1 2>/dev/null
  return 1
}
google_y=$((HEIGHT / 2 + 115))
wait_for 90 browser_asked || fail "the page never opened the sign-in page in the browser"
address=$(head -n 1 "$home/browser.log")
[[ $address == http://localhost:3000/desktop-auth* ]] || fail "the page opened '$address', not the service's sign-in page"

# The service's sign-in page, filled in as the user would; it answers with the hand-back link.
link=$(curl -s -o /dev/null -D - --data-urlencode email=demo@wendra.dev --data-urlencode password=wendra-demo \
  "http://127.0.0.1:3000/desktop-auth" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
[[ $link == wendra://auth\?code=* ]] || fail "the sign-in page answered no hand-back link ('$link')"

xdg-open "$link" >"$home/xdg-open.log" 2>&1 || fail "xdg-open '$link' failed: $(cat "$home/xdg-open.log")"

# The page took the link: it exchanged the code and pushed the signed-in session to the program.
signed_in() { grep -q '^Token synced$' "$home/program.log" && grep -q '^Synced user: ' "$home/program.log"; }
wait_for 90 signed_in || fail "the page did not sign in with the handed-over link"
code=${link#wendra://auth?code=}
reuse=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
  --data "{\"code\":\"$code\"}" http://127.0.0.1:3000/api/auth/desktop/exchange)
[[ $reuse == 401 ]] || fail "the handed-over code was not used up by the page (a second exchange answered $reuse)"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the hand-over"
echo "the page signed in with $link"
