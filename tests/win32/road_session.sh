# Helpers of the Win32 road scripts: programs of the Windows build run under wine64 on the test
# run's X server and Wine prefix (tools/run-windows-tests.sh sets DISPLAY, WINEPREFIX and keeps a
# wineserver running), each fed lines through a FIFO and read through its output file.
# Usage: source it with the program folder as $1.
set -uo pipefail
programs=$1
wine=${WENDRA_WINE64:-/usr/lib/wine/wine64}
[[ -x $wine ]] || wine=$(command -v wine64)
: "${DISPLAY:?the road scripts need an X server: run them through tools/run-windows-tests.sh}"
: "${WINEPREFIX:?the road scripts need WINEPREFIX: run them through tools/run-windows-tests.sh}"
# The run's X server must still be the one tools/run-windows-tests.sh started (it marked the root
# window): another server may answer on the same number once that one is gone.
if [[ -n ${WENDRA_X_SESSION_MARK:-} ]]; then
  seen=$(xprop -root _WENDRA_TEST_SERVER 2>&1)
  [[ $seen == *"= \"$WENDRA_X_SESSION_MARK\"" ]] ||
    { echo "FAILED: set-up: $DISPLAY is not this run's X server (its root window reads: $seen)"; exit 1; }
fi
# How long a program may take to say it is ready: starting a Wine program on a loaded machine can
# take long, and the wait ends as soon as the line comes or the program ends.
start_limit=${WENDRA_START_LIMIT:-120}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
work=$(mktemp -d)
declare -A pids=()
declare -A feeds=()

stop_all() {
  for name in "${!pids[@]}"; do kill "${pids[$name]}" 2>/dev/null; done
  for name in "${!pids[@]}"; do wait "${pids[$name]}" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_all EXIT

fail() {
  echo "FAILED: $*"
  for file in "$work"/*.out; do [[ -f $file ]] && { echo "--- $(basename "$file")"; cat "$file"; }; done
  exit 1
}

# start NAME PROGRAM.exe [ARGS...]: runs a Windows program with its standard input on a FIFO.
start() {
  local name=$1 program=$2
  shift 2
  mkfifo "$work/$name.in"
  exec {feed}<>"$work/$name.in"
  feeds[$name]=$feed
  "$wine" "$program" "$@" <"$work/$name.in" >"$work/$name.out" 2>&1 &
  pids[$name]=$!
}

# start_native NAME COMMAND [ARGS...]: a Linux program in the background.
start_native() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>&1 &
  pids[$name]=$!
}

say() { printf '%s\n' "$2" >&"${feeds[$1]}"; }

# What NAME has printed so far, with the line ends of Windows' text mode made plain.
output() { tr -d '\r' <"$work/$1.out" 2>/dev/null; }

# wait_for NAME PATTERN [SECONDS]: until a line of NAME's output matches the extended regex;
# prints the line.
wait_for() {
  local name=$1 pattern=$2 limit=${3:-20} line
  for ((tick = 0; tick < limit * 20; tick++)); do
    line=$(output "$name" | grep -aE -- "$pattern" | tail -1)
    [[ -n $line ]] && { printf '%s\n' "$line"; return 0; }
    sleep 0.05
  done
  return 1
}

# wait_started NAME PATTERN: until NAME prints its ready line (at most $start_limit seconds, less
# if NAME ends first), which goes to $started. Otherwise fails saying what was seen.
wait_started() {
  local name=$1 pattern=$2 deadline=$((SECONDS + start_limit))
  while ((SECONDS < deadline)); do
    started=$(output "$name" | grep -aE -- "$pattern" | tail -1)
    [[ -n $started ]] && return 0
    kill -0 "${pids[$name]}" 2>/dev/null || break
    sleep 0.05
  done
  started=$(output "$name" | grep -aE -- "$pattern" | tail -1)
  [[ -n $started ]] && return 0
  if kill -0 "${pids[$name]}" 2>/dev/null; then
    fail "$name did not start: no line matching '$pattern' within $start_limit s, and it still runs;" \
      "it printed $(output "$name" | wc -l) lines"
  fi
  wait "${pids[$name]}"
  fail "$name did not start: it ended with exit code $? before printing a line matching '$pattern';" \
    "it printed $(output "$name" | wc -l) lines"
}

# wait_until SECONDS COMMAND...: until COMMAND succeeds, at most SECONDS seconds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# count NAME PATTERN: how many lines of NAME's output match.
count() { output "$1" | grep -acE -- "$2" || true; }

# wait_exit NAME [SECONDS]: waits for the program to end; its exit code is in $code ("running"
# when it did not end in time).
wait_exit() {
  local name=$1 limit=${2:-20} pid=${pids[$1]}
  for ((tick = 0; tick < limit * 20; tick++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    code=running
    return 1
  fi
  wait "$pid"
  code=$?
  unset "pids[$name]"
}

# wait_count NAME PATTERN N [SECONDS]: until N lines of NAME's output match.
wait_count() {
  local name=$1 pattern=$2 wanted=$3 limit=${4:-10}
  for ((tick = 0; tick < limit * 20; tick++)); do
    (($(count "$name" "$pattern") >= wanted)) && return 0
    sleep 0.05
  done
  return 1
}

# The X window of a Windows program's top-level window, by its exact title.
x_window_named() { xdotool search --sync --limit 1 --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }

# A Linux path as the Windows programs see it (Wine's Z: drive is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# start_probe NAME [ARGS...]: the services probe started as NAME, once it has said "ready".
start_probe() {
  local name=$1
  shift
  start "$name" "$programs/services_probe.exe" "$@"
  wait_started "$name" '^ready'
}

# step NAME REQUEST PATTERN FAILURE: says REQUEST to NAME and waits until one more line of its
# output than before matches PATTERN; fails with FAILURE when none comes.
step() {
  local name=$1 request=$2 pattern=$3 failure=$4 before
  before=$(count "$name" "$pattern")
  say "$name" "$request"
  wait_count "$name" "$pattern" $((before + 1)) || fail "$failure"
}

# ask_until NAME REQUEST PATTERN [TRIES]: says REQUEST to NAME, a second apart, until a line of its
# output matches PATTERN (10 tries unless told); prints the line.
ask_until() {
  local name=$1 request=$2 pattern=$3 tries=${4:-10} line
  for ((try = 0; try < tries; try++)); do
    say "$name" "$request"
    line=$(wait_for "$name" "$pattern" 1) && { printf '%s\n' "$line"; return 0; }
  done
  return 1
}

# ends_with_zero NAME FAILURE [SECONDS]: waits for NAME to end; fails with FAILURE unless its exit
# code is 0.
ends_with_zero() {
  wait_exit "$1" "${3:-20}"
  [[ $code == 0 ]] || fail "$2 (exit code $code)"
}

# focus_window TITLE: gives the X focus to a Windows program's top-level window.
focus_window() {
  local window
  window=$(x_window_named "$1")
  [[ -n $window ]] || fail "no window named '$1'"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.3
}

# The visible X window of the services probe that is neither its main window nor its dock icon (a
# sliver): its tray menu once it is open, as "<window> <x> <y> <width> <height>".
menu_window() {
  local window geometry
  for window in $(xdotool search --onlyvisible --class services_probe 2>/dev/null); do
    [[ $(xdotool getwindowname "$window" 2>/dev/null) == "Wendra probe" ]] && continue
    geometry=$(xdotool getwindowgeometry --shell "$window")
    eval "$geometry"
    ((HEIGHT > 30)) && { echo "$window $X $Y $WIDTH $HEIGHT"; return 0; }
  done
  return 1
}
