#!/usr/bin/env bash
# Runs build/bench/bench_hotlatch on a private Xvfb display with openbox.
# Build first: bash tools/build.sh -DVELLORAN_BUILD_BENCH=ON
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/x11session.sh
x11_bench_begin
# A private bus before any X client starts, so none launches a stray one.
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
x11_session_start "$work"
build/bench/bench_hotlatch "$@"
