#!/usr/bin/env bash
# Builds the program and starts it on this desktop. Without a display it says so and starts it
# on a virtual display with a tray host instead, opens the panel and writes a screenshot.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
cd "$top"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVELIN_WERROR=ON >/dev/null
cmake --build "$build" --target quarvelin
program="$top/$build/apps/desktop/quarvelin"

# Chromium's sandbox cannot run as root; the web engine then runs without it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$program" "$@"
fi

echo "No display found: starting Quarvelin on a virtual display with a tray host."
work=$(mktemp -d)
pids=()
# The program first, and waited for, so that it ends as Quit would while its display is still
# there; then the desktop around it.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The desktop runs in sessions of its own: Ctrl+C in this terminal reaches the program (and
# this script), which then ends while its display is still there.
setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$work/display")"
# No session bus: the tray icon goes to the tray host.
export DBUS_SESSION_BUS_ADDRESS=disabled: QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
setsid trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 &
pids+=($!)
setsid xcompmgr &
pids+=($!)

"$program" "$@" &
program_pid=$!
pids+=($program_pid)

# The panel is on screen once the page has sized it to its first view.
shown=""
for _ in $(seq 300); do
  while read -r id; do
    if xwininfo -id "$id" | grep -q "Map State: IsViewable"; then shown=$id; break; fi
  done < <(xwininfo -root -tree | awk '/\("quarvelin" "Quarvelin"\)/ && /420x340\+/ && $2 != "" {print $1}')
  [ -n "$shown" ] && break
  kill -0 "$program_pid" 2>/dev/null || { echo "Quarvelin ended early." >&2; exit 1; }
  sleep 0.1
done
# The page asked for its first view's height; give it a moment to draw it.
sleep 0.5
shot="$top/$build/quarvelin-screenshot.png"
if [ -n "$shown" ]; then
  import -window root "$shot"
  echo "Screenshot of the panel: $shot"
else
  echo "The panel did not appear (started with --hidden?)."
fi
echo "Quarvelin runs on display $DISPLAY (process $program_pid). Press Ctrl+C to stop it."
wait "$program_pid"
