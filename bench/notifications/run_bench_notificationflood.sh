#!/usr/bin/env bash
# 10,000 posts a second for 10 s of one notification against cantorel and
# hotlatch on a private Xvfb display with openbox and a private bus; prints
# each program's CPU share and RSS before, during and after the flood.
#
#   bash bench/notifications/run_bench_notificationflood.sh [BIN_DIR [FLOOD_TOOL]]
#
# BIN_DIR holds the programs (default build/bin); FLOOD_TOOL defaults to
# build/bench/bench_notificationflood (build with -DVELLORAN_BUILD_BENCH=ON).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
flood=$(realpath "${2:-build/bench/bench_notificationflood}")
source tools/x11session.sh
x11_bench_begin
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
x11_session_start "$work"

"$bin/cantorel" >"$work/cantorel.log" 2>&1 &
cantorel=$!
pids+=($cantorel)
"$bin/hotlatch" >"$work/hotlatch.log" 2>&1 &
hotlatch=$!
pids+=($hotlatch)
sleep 8

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
# CPU share of a program over the next N seconds.
share() {
  local a b
  a=$(ticks "$1"); sleep "$2"; b=$(ticks "$1")
  echo $(( (b - a) * 100 / (hz * $2) ))
}

report() {
  printf '%-28s cantorel %3s%% %4s MB   hotlatch %3s%% %4s MB\n' "$1" \
    "$(share $cantorel 2)" "$(rss $cantorel)" "$(share $hotlatch 2)" "$(rss $hotlatch)"
}

report "before"
for name in com.brannoway.Velloran.resetWidgetPositions com.brannoway.Velloran.settingsChanged; do
  "$flood" "$name" 10000 10 &
  fl=$!
  sleep 5
  report "during ${name##*.}"
  wait $fl
  report "just after ${name##*.}"
  sleep 10
  report "10 s after ${name##*.}"
done
echo "hotlatch lines: $(wc -l <"$work/hotlatch.log")"
