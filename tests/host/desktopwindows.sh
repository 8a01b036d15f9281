#!/usr/bin/env bash
# The widget windows of the real cantorel under a real window manager, each
# run on a display, session bus and home of its own:
#
#   desktopwindows.sh BIN_DIR WM      WM: openbox, kwin_x11, xfwm4 or picom
#                                     (openbox with picom coming and going),
#                                     or monitors (openbox, two monitors)
#
# Checked, read back from the server: the window type and states a desktop
# widget needs, all three widgets mapped while another window is active and
# on another desktop, alt-tab never activating one, a click that moves
# nothing and a drag that moves the window with the pointer, the rounded X
# shape, and the card drawn opaque while no compositing manager runs. With
# two monitors on one 3840x1080 screen: the default places on the primary
# monitor, following it and a panel that comes later.
# Screenshots are left in $VELLORAN_SHOTS when it is set. Exit 77: the
# window manager is not installed.
set -uo pipefail
bin=$1
wm=$2
wm_program=$wm
[ "$wm" = picom ] || [ "$wm" = monitors ] && wm_program=openbox
if ! command -v "$wm_program" >/dev/null || ! command -v xdotool >/dev/null; then
  echo "SKIP: $wm_program or xdotool is not installed"
  exit 77
fi
if [ "$wm" = picom ] && ! command -v picom >/dev/null; then
  echo "SKIP: picom is not installed"
  exit 77
fi

work=$(mktemp -d)
pids=()
failures=0
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null
    # A window manager busy with its own shutdown gets five seconds.
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL [$wm] ${SECONDS}s: $*"
  failures=$((failures + 1))
}
pass() { echo "PASS [$wm] ${SECONDS}s: $*"; }

# Polls `$@` for up to $timeout seconds (default 30).
wait_for() {
  local deadline=$((SECONDS + ${timeout:-30}))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# Services the bus starts (a window manager's settings daemon, KDE's) write
# to the bus's output: a file, so none keeps the test's output open after it.
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" \
  --print-address=3 3>"$work/addr" >"$work/bus.log" 2>&1 &
pids+=($!)
timeout=10 wait_for test -s "$work/addr" || { echo "no bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

screen=1920x1080x24
[ "$wm" = monitors ] && screen=3840x1080x24
Xvfb -displayfd 4 -screen 0 $screen -nolisten tcp -noreset 4>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
timeout=20 wait_for test -s "$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# A desktop that is not black, so cut corners show.
xsetroot -solid '#3366aa'

case $wm in
openbox | picom | monitors) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
# No compositing of its own: the compositor case is picom's.
xfwm4) xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & ;;
kwin_x11) QT_QPA_PLATFORM=xcb KWIN_COMPOSE=N kwin_x11 >"$work/wm.log" 2>&1 & ;;
esac
pids+=($!)
timeout=90 wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  { echo "$wm did not start"; cat "$work/wm.log"; exit 1; }
echo "[$wm] ${SECONDS}s: window manager running"
# Two desktops to switch between.
xdotool set_num_desktops 2 2>/dev/null

if [ "$wm" = monitors ]; then
  # A primary left monitor and a right one, as a laptop with a screen beside it.
  xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null
fi

# Glass on: without a compositor the card must still be opaque.
"$bin/velloran" set liquidGlass true >/dev/null
# As on a Wayland desktop with Xwayland: no platform chosen, it takes X11.
env -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-none XDG_SESSION_TYPE=wayland \
  VELLORAN_LRCLIB_URL=http://127.0.0.1:9 "$bin/cantorel" \
  >"$work/cantorel.out" 2>"$work/cantorel.err" &
pids+=($!)

# The managed windows of class Cantorel.
widgets() {
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"Cantorel"$' && echo "$id"
  done
}
three_widgets() { [ "$(widgets | wc -l)" -eq 3 ]; }
timeout=90 wait_for three_widgets || { fail "three widget windows"; cat "$work/cantorel.err"; exit 1; }
ids=$(widgets)
echo "[$wm] ${SECONDS}s: three widget windows"

viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
all_viewable() { for id in $ids; do viewable "$id" || return 1; done; }
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
# One pixel of the screen as "r g b".
pixel() {
  ffmpeg -loglevel error -f x11grab -video_size 1x1 -i "$DISPLAY+$1,$2" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}
shot() {
  [ -n "${VELLORAN_SHOTS:-}" ] || return 0
  mkdir -p "$VELLORAN_SHOTS"
  ffmpeg -loglevel error -y -f x11grab -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 \
    "$VELLORAN_SHOTS/$wm-$1.png"
}
timeout=30 wait_for all_viewable || fail "widgets mapped"
sleep 2

if [ "$wm" = monitors ]; then
  lyrics_at() { [ "$(origin "$1")" = "$2" ]; }
  lyrics_window() {
    for id in $ids; do [ "$(size "$id")" = "$1" ] && echo "$id"; done | head -n1
  }
  lyrics=$(lyrics_window "350 1048")
  [ -n "$lyrics" ] || fail "no lyrics widget at full height: $(for id in $ids; do size "$id"; done)"
  timeout=10 wait_for lyrics_at "$lyrics" "1554 16" && pass "default places on the primary monitor" ||
    fail "lyrics widget at $(origin "$lyrics"), not 1554 16"
  # A panel along the top that starts after the widgets.
  xterm -geometry 80x2+0+0 >/dev/null 2>&1 &
  pids+=($!)
  timeout=30 wait_for sh -c 'xdotool search --class xterm >/dev/null'
  panel=$(xdotool search --class xterm | head -n1)
  xprop -id "$panel" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL \
    "0, 0, 40, 0, 0, 0, 0, 0, 0, 1919, 0, 0"
  xprop -id "$panel" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "0, 0, 40, 0"
  timeout=15 wait_for lyrics_at "$lyrics" "1554 56" && pass "the default places follow a panel that comes later" ||
    fail "after the panel: lyrics widget at $(origin "$lyrics") $(size "$lyrics"), not 1554 56"
  [ "$(size "$lyrics")" = "350 1008" ] || fail "after the panel: lyrics size $(size "$lyrics")"
  # The right monitor becomes the primary one; the panel is on the left one.
  xrandr --delmonitor left >/dev/null
  xrandr --delmonitor right >/dev/null
  xrandr --setmonitor left 1920/508x1080/286+0+0 none >/dev/null
  xrandr --setmonitor '*right' 1920/508x1080/286+1920+0 screen >/dev/null
  timeout=15 wait_for lyrics_at "$lyrics" "3474 16" && pass "the default places follow the primary monitor" ||
    fail "after the primary moved: lyrics widget at $(origin "$lyrics"), not 3474 16"
  [ $failures -eq 0 ] || { echo "--- cantorel stderr"; tail -20 "$work/cantorel.err"; }
  exit $((failures > 0))
fi

# Window type, transient-for and states, as the window manager keeps them.
for id in $ids; do
  type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE)
  [[ $type == *"= _NET_WM_WINDOW_TYPE_NORMAL" ]] || fail "$id type: $type"
  xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'not found' || fail "$id has WM_TRANSIENT_FOR"
  states=$(xprop -id "$id" _NET_WM_STATE)
  wanted=(_NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER _NET_WM_STATE_BELOW)
  # openbox has no sticky state: _NET_WM_DESKTOP alone keeps a window on all.
  [[ $wm == kwin_x11 || $wm == xfwm4 ]] && wanted+=(_NET_WM_STATE_STICKY)
  for state in "${wanted[@]}"; do
    [[ $states == *$state* ]] || fail "$id lacks $state: $states"
  done
  desktop=$(xprop -id "$id" _NET_WM_DESKTOP)
  [[ $desktop == *"= 4294967295" ]] || fail "$id desktop: $desktop"
  xprop -id "$id" WM_HINTS | grep -q 'input focus: False' ||
    fail "$id takes the focus"
done
[ $failures -eq 0 ] && pass "type NORMAL, no transient-for, skip taskbar/pager, below, all desktops"

# Another window active, then another desktop: the widgets stay.
xterm -geometry 80x24+700+300 >/dev/null 2>&1 &
pids+=($!)
# The first id of _NET_ACTIVE_WINDOW (xfwm4 adds a second one, 0x0).
active() { xprop -root _NET_ACTIVE_WINDOW | grep -o 'window id # 0x[0-9a-f]*' | grep -o '0x[0-9a-f]*$'; }
term_active() {
  local id
  id=$(active)
  [ -n "$id" ] && [ "$id" != 0x0 ] && ! widgets | grep -q "^$id$"
}
# Window managers that keep a new window from taking the focus give it on
# request.
timeout=30 wait_for sh -c 'xdotool search --class xterm >/dev/null'
xdotool search --class xterm windowactivate 2>/dev/null
timeout=30 wait_for term_active || fail "xterm did not become active"
sleep 1
all_viewable && pass "all three mapped while another program is active" ||
  fail "a widget was unmapped while another program is active"
xdotool key --clearmodifiers alt+Tab
sleep 1
if widgets | grep -q "^$(active)$"; then fail "alt-tab activated a widget"; else pass "alt-tab passes the widgets by"; fi
xdotool set_desktop 1
sleep 1
if [ "$(xprop -root _NET_CURRENT_DESKTOP | grep -o '[0-9]*$')" = 1 ]; then
  all_viewable && pass "all three shown on the second desktop" || fail "widgets hidden on the second desktop"
  for id in $ids; do
    desktop=$(xprop -id "$id" _NET_WM_DESKTOP)
    [[ $desktop == *"= 4294967295" ]] || fail "$id desktop after the switch: $desktop"
  done
else
  fail "could not switch desktops"
fi
xdotool set_desktop 0
sleep 1

# The lyrics widget: a click moves nothing, a drag moves it with the pointer.
lyrics=""
for id in $ids; do
  [ "$(size "$id" | cut -d' ' -f1)" -gt 0 ] && [ "$(origin "$id" | cut -d' ' -f1)" -gt 1000 ] && lyrics=$id
done
read -r x y <<<"$(origin "$lyrics")"
xdotool mousemove $((x + 175)) $((y + 300)) click 1
sleep 0.3
xdotool mousemove $((x + 75)) $((y + 200))
sleep 1.5
xdotool mousemove $((x + 25)) $((y + 150))
sleep 1.5
[ "$(origin "$lyrics")" = "$x $y" ] && pass "a click moves nothing" ||
  fail "a click left the window moving: $x $y -> $(origin "$lyrics")"
xdotool mousemove $((x + 175)) $((y + 300)) mousedown 1
sleep 0.5
# Just past the drag distance, where the window manager takes over, then on.
xdotool mousemove $((x + 163)) $((y + 300))
sleep 1
for step in 1 2 3 4 5; do
  xdotool mousemove $((x + 175 - 40 * step)) $((y + 300 + 10 * step))
  sleep 0.4
done
xdotool mouseup 1
sleep 1.5
read -r nx ny <<<"$(origin "$lyrics")"
dx=$((nx - (x - 200)))
dy=$((ny - (y + 50)))
# The move counts from the press; a window manager that counts from where
# the pointer is when the move starts leaves the window the drag distance
# behind.
if [ ${dx#-} -le 16 ] && [ ${dy#-} -le 16 ]; then
  pass "a drag moves the window with the pointer ($x,$y -> $nx,$ny)"
else
  fail "drag: $x,$y -> $nx,$ny, wanted $((x - 200)),$((y + 50))"
fi
xdotool mousemove 10 10

# Corners cut by the shape, the card opaque without a compositor.
read -r x y <<<"$(origin "$lyrics")"
read -r w h <<<"$(size "$lyrics")"
xwininfo -shape -id "$lyrics" | grep -q 'No window shape defined' && fail "no shape"
check_opaque() {
  local corner inside
  corner=$(pixel "$x" "$y")
  inside=$(pixel $((x + w / 2)) $((y + h / 2)))
  [ "$corner" = "51 102 170" ] || fail "$1: corner pixel is $corner, not the desktop"
  read -r r g b <<<"$inside"
  # The card's own dark gradient, not the desktop and not black.
  if [ $((r + g + b)) -gt 40 ] && [ $((b - r)) -lt 40 ]; then
    pass "$1: corners cut, card opaque ($inside)"
  else
    fail "$1: card pixel $inside"
  fi
}
sleep 1
check_opaque "no compositor"
shot no-compositor
if [ "$wm" = picom ]; then
  picom --backend xrender --no-vsync >"$work/picom.log" 2>&1 &
  picom_pid=$!
  pids+=($picom_pid)
  sleep 3
  # picom paints its own desktop where no wallpaper is set: the corner
  # shows it, and the glass card shows it darkened by the tint.
  read -r br bg bb <<<"$(pixel "$x" "$y")"
  inside=$(pixel $((x + w / 2)) $((y + h / 2)))
  read -r r g b <<<"$inside"
  if [ $((r * 10)) -ge $((br * 2)) ] && [ $((r * 10)) -le $((br * 9)) ] &&
    [ $((b * 10)) -ge $((bb * 2)) ] && [ $((b * 10)) -le $((bb * 9)) ]; then
    pass "compositor came: the glass shows the desktop ($br $bg $bb through it: $inside)"
  else
    fail "compositor came: card pixel $inside over a desktop of $br $bg $bb"
  fi
  shot compositor
  kill $picom_pid
  wait $picom_pid 2>/dev/null
  sleep 2
  check_opaque "compositor went"
fi

[ $failures -eq 0 ] || { echo "--- cantorel stderr"; tail -20 "$work/cantorel.err"; }
exit $((failures > 0))
