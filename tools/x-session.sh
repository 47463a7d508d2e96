# x-session.sh, sourced (POSIX sh): a private X server and window manager for the calling script,
# each started once the one before it answers.
#   x_session_start [SCREEN]  Xvfb on a number it picks itself; exports DISPLAY. Without resets
#                             (a client arriving during a reset is turned away) and on the
#                             abstract socket only: the socket files in /tmp/.X11-unix are shared
#                             with servers in other network namespaces, which take the same
#                             numbers. Its root window carries a mark of this session.
#   x_session_problem         prints why the display is no longer this session's own, or nothing.
#   x_session_start_wm        openbox, once it announces itself and its start-up command has run.
#   x_session_stop            ends what x_session_start and x_session_start_wm started.
# The start functions print the reason and return 1 when a piece does not come up. Their waits
# end when the piece answers or ends, bounded by X_SESSION_LIMIT seconds (120).
x_session_dir=
x_session_xvfb=
x_session_wm=
x_session_mark=

x_session_start() {
  x_session_dir=$(mktemp -d /tmp/wendra-x-session.XXXXXX) || return 1
  mkfifo "$x_session_dir/display" || return 1
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -nolisten unix -noreset \
    3>"$x_session_dir/display" >"$x_session_dir/xvfb.log" 2>&1 &
  x_session_xvfb=$!
  # Xvfb writes its number once it listens (and the FIFO ends when it ends).
  x_session_number=$(timeout "${X_SESSION_LIMIT:-120}" head -n 1 "$x_session_dir/display")
  if [ -z "$x_session_number" ]; then
    echo "set-up failed: Xvfb gave no display number; its log:" >&2
    cat "$x_session_dir/xvfb.log" >&2
    return 1
  fi
  DISPLAY=":$x_session_number"
  export DISPLAY
  x_session_mark="$$-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
  if ! xprop -root -f _WENDRA_TEST_SERVER 8s -set _WENDRA_TEST_SERVER "$x_session_mark" 2>"$x_session_dir/xprop.log"; then
    echo "set-up failed: Xvfb reported $DISPLAY but accepts no client there: $(cat "$x_session_dir/xprop.log")" >&2
    return 1
  fi
  x_session_reason=$(x_session_problem)
  [ -z "$x_session_reason" ] || { echo "set-up failed: $x_session_reason" >&2; return 1; }
}

x_session_problem() {
  if [ -z "$x_session_xvfb" ] || ! kill -0 "$x_session_xvfb" 2>/dev/null; then
    echo "Xvfb on ${DISPLAY:-?} ended; its log: $(cat "$x_session_dir/xvfb.log" 2>/dev/null)"
    return
  fi
  x_session_seen=$(xprop -root _WENDRA_TEST_SERVER 2>&1)
  case $x_session_seen in
    *"= \"$x_session_mark\"") ;;
    *) echo "$DISPLAY is not this session's server (its root window reads: $x_session_seen)" ;;
  esac
}

x_session_start_wm() {
  x_session_reason=$(x_session_problem)
  [ -z "$x_session_reason" ] || { echo "set-up failed: cannot start openbox: $x_session_reason" >&2; return 1; }
  # A window manager that ended leaves its announcement behind.
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
  # openbox announces itself long before it manages windows (one mapped in between can stay
  # unmapped for good); its start-up command runs once it manages them.
  rm -f "$x_session_dir/openbox-running"
  openbox --sm-disable --startup "touch $x_session_dir/openbox-running" >"$x_session_dir/openbox.log" 2>&1 &
  x_session_wm=$!
  x_session_deadline=$(($(date +%s) + ${X_SESSION_LIMIT:-120}))
  while :; do
    x_session_check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    if [ -n "$x_session_check" ] && xprop -id "$x_session_check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $x_session_check\$" &&
      [ -e "$x_session_dir/openbox-running" ]; then
      return 0
    fi
    if ! kill -0 "$x_session_wm" 2>/dev/null; then
      echo "set-up failed: openbox ended before it managed $DISPLAY; its output:" >&2
      cat "$x_session_dir/openbox.log" >&2
      x_session_reason=$(x_session_problem)
      [ -z "$x_session_reason" ] || echo "and: $x_session_reason" >&2
      return 1
    fi
    if [ "$(date +%s)" -ge "$x_session_deadline" ]; then
      echo "set-up failed: openbox runs but did not finish starting on $DISPLAY within ${X_SESSION_LIMIT:-120} s" >&2
      return 1
    fi
    sleep 0.05
  done
}

x_session_stop() {
  [ -n "$x_session_wm" ] && kill "$x_session_wm" 2>/dev/null
  [ -n "$x_session_xvfb" ] && kill "$x_session_xvfb" 2>/dev/null
  [ -n "$x_session_wm" ] && wait "$x_session_wm" 2>/dev/null
  [ -n "$x_session_xvfb" ] && wait "$x_session_xvfb" 2>/dev/null
  x_session_wm=
  x_session_xvfb=
  [ -n "$x_session_dir" ] && rm -rf "$x_session_dir"
  x_session_dir=
}
