#!/usr/bin/env bash
# Starts the packaged application as a user would, in a virtual X display with a fresh
# home that holds a few layouts, and checks that its window appears and that a screen
# reader reads each row's name and kind from the accessibility bus. Also checks that
# without a display it says so in one line. Usage: packaged_app.sh <Quillfold executable>
set -euo pipefail
app=$1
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
mkdir -p "$HOME/Documents" "$HOME/Library/Keyboard Layouts" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
touch "$HOME/Documents/German.keylayout" "$HOME/Documents/a.b.keylayout" "$HOME/Documents/notes.txt"
mkdir "$HOME/Documents/Extras.bundle"
touch "$HOME/Library/Keyboard Layouts/Mine.keylayout"

# Without a display: one line that says so, and a failing status.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" >"$work/out" 2>"$work/err" || status=$?
if [ "$status" -eq 0 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q "display" "$work/err"; then
  echo "without a display: status $status, said:"; cat "$work/err"; exit 1
fi

source "$here/../desktop/session.sh"
start_virtual_display

on_desktop() {
  set -euo pipefail
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  bus=$!
  "$app" >"$work/app.log" 2>&1 &
  pid=$!
  trap 'kill $pid $bus 2>/dev/null || true' EXIT
  seen=no
  for _ in $(seq 1 100); do
    if xwininfo -root -tree | grep -q '"Quillfold": ("Quillfold"'; then seen=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  [ "$seen" = yes ] || { echo "no Quillfold window"; cat "$work/app.log"; return 1; }
  /usr/bin/python3 "$here/read_rows.py" 20 | grep -v "^Layouts installed for all users|" >"$work/rows"
  kill -0 "$pid" || { echo "the application ended"; return 1; }
}
export -f on_desktop
export app here work
dbus-run-session -- bash -c on_desktop 2>"$work/desktop.log" || { cat "$work/desktop.log"; exit 1; }

expected="Uninstalled layouts|a.b|Keyboard layout
Uninstalled layouts|Extras|Collection
Uninstalled layouts|German|Keyboard layout
Layouts installed for the current user|Mine|Keyboard layout"
if [ "$(cat "$work/rows")" != "$expected" ]; then
  echo "the screen reader read:"; cat "$work/rows"; exit 1
fi
echo "window shown; rows read: $(wc -l <"$work/rows")"
