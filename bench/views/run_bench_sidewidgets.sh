#!/usr/bin/env bash
# Runs bench_sidewidgets on a private Xvfb with openbox and passes it the X
# server's PID. Build first: cmake -B build -DVELLORAN_BUILD_BENCH=ON && cmake --build build
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/x11session.sh
x11_bench_begin
x11_session_start "$work"
XSERVER_PID=${pids[0]} QT_QPA_PLATFORM=xcb build/bench/bench_sidewidgets "$@"
