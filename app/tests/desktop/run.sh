#!/usr/bin/env bash
# Runs one end-to-end scenario of the packaged application as a user meets it: a virtual
# X display, a D-Bus session with the accessibility bus, a fresh home and settings, and
# the scenario, a Python script that starts the application (through desktop.py) and
# drives it with the pointer and the keyboard, reading the window back as a screen
# reader does. Usage: run.sh <Quillfold executable> <scenario.py>
set -euo pipefail
export QUILLFOLD_APP=$1
scenario=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime LC_ALL=C
export QUILLFOLD_WORK=$work
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A virtual X display of its own. Xvfb picks a free number and writes it to a descriptor;
# other servers may start at the same moment, so the display is tried before it is used.
# The server never resets, as it would when its last client leaves: a client that
# connects during a reset is refused.
started=no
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
[ "$started" = yes ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$number
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

in_session() {
  set -euo pipefail
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  bus=$!
  trap 'kill $bus 2>/dev/null || true' EXIT
  PYTHONPATH="$here" /usr/bin/python3 "$scenario"
}
export -f in_session
export scenario here
# The session bus's own complaints go to a log, shown only when the scenario fails.
dbus-run-session -- bash -c in_session 2>"$work/session.log" || { cat "$work/session.log"; exit 1; }
