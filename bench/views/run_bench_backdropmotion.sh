#!/usr/bin/env bash
# Runs bench_backdropmotion on a private Xvfb with openbox. Build first:
# cmake -B build -DVELLORAN_BUILD_BENCH=ON && cmake --build build
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/x11session.sh
x11_bench_begin
x11_session_start "$work"
QT_QPA_PLATFORM=xcb build/bench/bench_backdropmotion "$@"
