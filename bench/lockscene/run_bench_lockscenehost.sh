#!/usr/bin/env bash
# Runs bench_lockscenehost on a private Xvfb (1920x1080) with openbox and a
# private session bus, and passes it the X server's PID.
# Build first: cmake -B build -DVELLORAN_BUILD_BENCH=ON && cmake --build build
#   bash bench/lockscene/run_bench_lockscenehost.sh [seconds=60] [scenes=classic vinyl]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/x11session.sh
x11_bench_begin
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
x11_session_start "$work"
XSERVER_PID=${pids[1]} QT_QPA_PLATFORM=xcb build/bench/bench_lockscenehost "$@"
