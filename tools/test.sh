#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Tests that need a
# session bus start their own private dbus-daemon; nothing here touches the
# desktop's bus or the user's folders. Tests labelled "x11" draw real windows:
# they run on a private Xvfb display with openbox as the window manager, both
# started here and stopped by their PIDs at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh "$@"

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A private bus for anything that reaches for the session bus without
# starting its own, so no stray daemon gets auto-launched. It must exist
# before any X client starts.
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 0700 "$XDG_RUNTIME_DIR"

source tools/x11session.sh
x11_session_start "$work"

ctest --test-dir build --output-on-failure -j2
