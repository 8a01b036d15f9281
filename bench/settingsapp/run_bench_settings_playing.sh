#!/usr/bin/env bash
# velloran-settings open while a song plays, beside cantorel, on a private
# Xvfb (1920x1080) with openbox and a private session bus: see
# bench_settings_playing.py. Build first: bash tools/build.sh
#   bash bench/settingsapp/run_bench_settings_playing.sh [--runs 3] [--seconds 20] [--settle 5]
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in xdotool xterm ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install ${tool/ffmpeg/ffmpeg}" >&2; exit 1; }
done
source tools/x11session.sh
x11_bench_begin
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
x11_session_start "$work"
XSERVER_PID=${pids[1]} /usr/bin/python3 bench/settingsapp/bench_settings_playing.py "$@"
