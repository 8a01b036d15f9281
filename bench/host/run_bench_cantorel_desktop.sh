#!/usr/bin/env bash
# Runs bench_cantorel_desktop on a private Xvfb + openbox display and a
# private session bus. Usage: build/bench/run_bench_cantorel_desktop.sh [seconds=60]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$(readlink -f "$0")")/../../tools/x11session.sh" 2>/dev/null ||
  source "$here/../../tools/x11session.sh"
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
x11_session_start "$work"
VELLORAN_XSERVER_PID=${pids[0]} "$here/bench_cantorel_desktop" "$@"
