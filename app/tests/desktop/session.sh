# Starts a virtual X display of its own for a test and exports DISPLAY; sourced by the
# scripts that start the packaged application. Xvfb picks a free number and writes it to
# a descriptor; other servers may start at the same moment, so the display is tried
# before it is used. The server never resets, as it would when its last client leaves:
# a client that connects during a reset is refused. Requires: $work (a scratch folder)
# and a pids array that the caller kills on exit.
start_virtual_display() {
  local started=no attempt number displayfd xvfb
  for attempt in 1 2 3 4 5; do
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    if read -r -t 20 number <&"$displayfd" && xwininfo -root -display ":$number" >/dev/null 2>&1; then
      started=yes
      break
    fi
    kill "$xvfb" 2>/dev/null || true
    sleep 0.$attempt
  done
  [ "$started" = yes ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=:$number
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
