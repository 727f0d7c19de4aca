# Sourced by scripts/run. start_virtual_display AUTHFILE starts a virtual X
# display of our own (never one somebody else started), open only to holders
# of its cookie: it exports DISPLAY and XAUTHORITY and sets xvfb to its pid.
# A display that looked free but is taken by a server we cannot see (another
# mount namespace holds its socket) makes ours give up: it says so and returns 1.
# The first number tried is OVELIO_FIRST_DISPLAY (99).
start_virtual_display() {
  local auth=$1 n=${OVELIO_FIRST_DISPLAY:-99}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  export XAUTHORITY="$auth"
  rm -f "$XAUTHORITY"
  touch "$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add ":$n" . "$(mcookie)"
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -auth "$XAUTHORITY" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  # Ours only if our server is still running and holds the display's lock.
  sleep 0.2
  if ! kill -0 "$xvfb" 2>/dev/null || [ ! -e "/tmp/.X11-unix/X$n" ] \
     || [ "$(tr -d ' ' < "/tmp/.X$n-lock" 2>/dev/null)" != "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
    echo "run: the virtual display :$n could not be started (is another X server using it?)" >&2
    return 1
  fi
  export DISPLAY=":$n"
}
