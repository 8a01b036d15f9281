# Sourced by the test and benchmark scripts: starts a private X display
# (Xvfb, 1920x1080) with openbox on it, exports DISPLAY, and appends both PIDs
# to the caller's `pids` array so the caller stops them.
#
#   x11_session_start WORKDIR
x11_session_start() {
  local dir=$1
  Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp -noreset \
    4>"$dir/display" 2>"$dir/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  if [ ! -s "$dir/display" ]; then
    echo "x11session: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  pids+=($!)
  # openbox is ready once the root window names its supporting window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "x11session: openbox did not start" >&2
  cat "$dir/openbox.log" >&2
  return 1
}

# For the benchmark scripts: a private work folder in `work`, a `pids` array
# whose daemons are stopped (newest first) when the script exits, and a
# private XDG_RUNTIME_DIR.
#
#   x11_bench_begin
x11_bench_begin() {
  work=$(mktemp -d)
  pids=()
  trap _x11_bench_end EXIT
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

_x11_bench_end() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
