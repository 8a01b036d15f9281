#!/usr/bin/env bash
# Runs bench_sidewidgets on a private Xvfb with openbox and passes it the X
# server's PID. Build first: cmake -B build -DVELLORAN_BUILD_BENCH=ON && cmake --build build
set -euo pipefail
cd "$(dirname "$0")/../.."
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
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 0700 "$XDG_RUNTIME_DIR"
source tools/x11session.sh
x11_session_start "$work"
XSERVER_PID=${pids[0]} QT_QPA_PLATFORM=xcb build/bench/bench_sidewidgets "$@"
