#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Tests that need a
# session bus start their own private dbus-daemon; nothing here touches the
# desktop's bus or the user's folders.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh "$@"

# A private bus for anything that reaches for the session bus without
# starting its own, so no stray daemon gets auto-launched.
work=$(mktemp -d)
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
bus_pid=$!
cleanup() { kill "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 0700 "$XDG_RUNTIME_DIR"

ctest --test-dir build --output-on-failure -j2
