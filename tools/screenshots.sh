#!/usr/bin/env bash
# Pictures of the real programs on private X displays, as a user sees them:
# the three widgets with glass on and off and the settings window, on plain
# openbox (no compositor) and on Xfce's window manager with picom compositing,
# each over a busy wallpaper; and each lock scene. All at 1280x720 and at
# 1920x1080, with a fake player playing a song with a cover and synced lyrics.
# Nothing touches the desktop you run it from: every daemon is a child of this
# script on its own display and bus, with its own home folder.
#
#   bash tools/screenshots.sh [OUTDIR]     (default docs/screenshots)
#
# Build first (bash tools/build.sh). Needs xvfb, openbox, xfwm4, picom,
# hsetroot, ffmpeg and Debian's /usr/bin/python3 with python3-dbus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
bin=$root/build/bin
for program in cantorel velloran velloran-settings cantorel-lockscene; do
  [ -x "$bin/$program" ] || { echo "screenshots: $bin/$program is missing; build first" >&2; exit 1; }
done

base=$(mktemp -d)
pids=()
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=()
}
trap 'exec 7>&- 2>/dev/null || true; stop_all; rm -rf "$base"' EXIT

# Stops the newest daemons down to `count` of them.
stop_to() {
  local count=$1
  while [ ${#pids[@]} -gt "$count" ]; do
    local last=$((${#pids[@]} - 1))
    kill "${pids[last]}" 2>/dev/null || true
    wait "${pids[last]}" 2>/dev/null || true
    unset "pids[last]"
    pids=("${pids[@]}")
  done
}

# The song: a cover, and synced lyrics in the lyrics cache (no lookup).
title="Harbour Lights"
artist="The Night Ferries"
ffmpeg -loglevel error -f lavfi -i "gradients=s=600x600:c0=0xd2553a:c1=0x3a2a8c:c2=0xf0b040:n=3:seed=7" \
  -frames:v 1 -y "$base/cover.jpg"
lyrics_json() {
  local lines=("Out past the harbour lights" "the water keeps the time" "🌕 a full moon on the wake"
    "and every bell is mine" "Hold the rope, hold the rail" "we sing it down the line"
    "Out past the harbour lights" "the water keeps the time" "and the gulls go home" "one by one")
  printf '{"type":"synced","lines":['
  local i
  for i in "${!lines[@]}"; do
    [ "$i" -gt 0 ] && printf ','
    printf '{"time":%d,"text":"%s"}' $((4 + i * 5)) "${lines[i]}"
  done
  printf ']}'
}

# Starts a session of `desktop` (openbox or xfce) at `size` in a fresh home.
session_start() {
  local desktop=$1 size=$2
  work=$base/$desktop-$size
  mkdir -p "$work/home" "$work/runtime"
  chmod 0700 "$work/runtime"
  export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
  export VELLORAN_LRCLIB_URL=http://127.0.0.1:9 QT_QPA_PLATFORM=xcb
  mkdir -p "$XDG_CACHE_HOME/Velloran-v3"
  lyrics_json >"$XDG_CACHE_HOME/Velloran-v3/${artist,,}::${title,,}.json"

  dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
    --print-address=3 3>"$work/addr" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")

  Xvfb -displayfd 4 -screen 0 "${size}x24" -nolisten tcp -noreset 4>"$work/display" \
    2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"

  # A busy wallpaper on the root window, published as desktops publish it.
  ffmpeg -loglevel error -f lavfi -i "mandelbrot=s=$size:maxiter=200:start_scale=2.4" \
    -frames:v 1 -y "$work/wallpaper.png"
  hsetroot -fill "$work/wallpaper.png" >/dev/null

  case $desktop in
  openbox)
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    pids+=($!)
    ;;
  xfce)
    xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 &
    pids+=($!)
    picom --backend xrender >"$work/picom.log" 2>&1 &
    pids+=($!)
    ;;
  esac
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done

  mkfifo "$work/player.in"
  /usr/bin/python3 tests/support/fakeplayer.py --name spotify --title "$title" \
    --artist "$artist" --album "Tide Tables" --length 180000000 --position 11 \
    --art-file "$base/cover.jpg" <"$work/player.in" >"$work/player.out" &
  pids+=($!)
  exec 7>"$work/player.in"
  for _ in $(seq 100); do grep -q READY "$work/player.out" 2>/dev/null && break; sleep 0.1; done
}

session_stop() {
  exec 7>&-
  stop_all
}

shoot() {
  local name=$1 size=$2
  sleep "${3:-3}"
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "$size" -i "$DISPLAY" -frames:v 1 \
    -pred mixed -compression_level 9 \
    -y "$out/$name.png"
  echo "$out/$name.png"
}

for size in 1280x720 1920x1080; do
  for desktop in openbox xfce; do
    session_start "$desktop" "$size"
    "$bin/velloran" set liquidGlass true >/dev/null
    "$bin/cantorel" >"$work/cantorel.log" 2>&1 &
    pids+=($!)
    count=${#pids[@]}
    shoot "widgets-$desktop-glass-$size" "$size" 6
    "$bin/velloran" set liquidGlass false >/dev/null
    shoot "widgets-$desktop-noglass-$size" "$size"
    "$bin/velloran" set liquidGlass true >/dev/null
    "$bin/velloran-settings" >"$work/settings.log" 2>&1 &
    pids+=($!)
    shoot "settings-$desktop-$size" "$size" 5
    stop_to "$count"
    if [ "$desktop" = openbox ]; then
      for scene in classic spotlight vinyl minimal; do
        "$bin/velloran" set lockScene "$scene" >/dev/null
        "$bin/cantorel-lockscene" >"$work/lockscene.log" 2>&1 &
        pids+=($!)
        shoot "lock-$scene-$size" "$size" 5
        stop_to "$count"
      done
    fi
    session_stop
  done
done
