#!/usr/bin/env bash
# velloran-settings: start to first frame (ms) and memory (PSS, MB) on a
# private Xvfb with openbox, a private session bus and empty private folders.
# Build first: bash tools/build.sh (or cmake --build build --target velloran-settings).
#
#   bash bench/settingsapp/run_bench_settings.sh [runs] [settle seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
settle=${2:-5}
program=$PWD/build/bin/velloran-settings
[ -x "$program" ] || { echo "no $program: build it first" >&2; exit 1; }

source tools/x11session.sh
x11_bench_begin
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
x11_session_start "$work"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="velloran.settingsapp.debug=true"

# Milliseconds from the launch to the first frame the window shows.
times=()
pss=""
for run in $(seq "$runs"); do
  log=$work/run$run.log
  start=$(date +%s%3N)
  "$program" 2>"$log" &
  pid=$!
  frame=""
  for _ in $(seq 300); do
    frame=$(grep -o 'first frame at [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [ -n "$frame" ] && break
    sleep 0.05
  done
  if [ -z "$frame" ]; then
    echo "run $run: no first frame within 15 s" >&2
    cat "$log" >&2
    kill "$pid"; wait "$pid" || true
    exit 1
  fi
  times+=($((frame - start)))
  if [ "$run" -eq 1 ]; then
    # Memory once the window has settled (nothing playing).
    sleep "$settle"
    pss=$(awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/smaps_rollup")
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(((${#sorted[@]} - 1) / 2))]}
echo "velloran-settings start to first frame: median ${median} ms (runs: ${times[*]} ms)"
echo "velloran-settings PSS after ${settle} s: ${pss} MB"
