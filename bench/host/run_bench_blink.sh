#!/usr/bin/env bash
# A player whose title changes 20 times a second for 20 s, then stays: counts
# what cantorel starts meanwhile (history rewrites, perl cover runs, lyrics
# cache writes, traced with strace) on a private bus and Xvfb display, with a
# local server standing in for LRCLIB that finds nothing.
#
#   bash bench/host/run_bench_blink.sh [BIN_DIR]     (needs strace)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build/bin}")
source tools/x11session.sh
x11_bench_begin
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/Velloran" "$XDG_CACHE_HOME"
dbus-daemon --session --nofork --nosyslog --address="unix:path=$work/bus" --print-address=3 3>"$work/addr" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/addr" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/addr")
x11_session_start "$work"
# LRCLIB stand-in: every search finds nothing.
cat > "$work/lrclib.py" <<'PY'
import http.server
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Type","application/json"); self.end_headers(); self.wfile.write(b"[]")
    def log_message(self,*a): pass
http.server.ThreadingHTTPServer(("127.0.0.1", 38517), H).serve_forever()
PY
/usr/bin/python3 "$work/lrclib.py" & pids+=($!)
export VELLORAN_LRCLIB_URL=http://127.0.0.1:38517
mkfifo "$work/cmd"
/usr/bin/python3 tests/support/fakeplayer.py --name spotify --title Start --artist Band --length 200000000 <"$work/cmd" >"$work/player.out" &
pids+=($!)
exec 5>"$work/cmd"
for _ in $(seq 50); do grep -q READY "$work/player.out" 2>/dev/null && break; sleep 0.1; done
echo "status Playing" >&5
"$bin/cantorel" >"$work/cantorel.log" 2>&1 &
pids+=($!)
sleep 6
strace -f -qq -p "${pids[-1]}" -e trace=execve,rename,renameat,renameat2 -o "$work/trace" 2>/dev/null &
pids+=($!)
sleep 1
start=$(date +%s)
i=0
while [ $(( $(date +%s) - start )) -lt 20 ]; do
  echo "set title Blink $i" >&5
  i=$((i+1))
  sleep 0.05
done
echo "set title Stays" >&5
sleep 5
echo "title changes: $i"
echo "history rewrites: $(grep -c 'recently_played.json"' "$work/trace" || true)"
echo "perl runs: $(grep -c 'execve("/usr/bin/perl' "$work/trace" || true)"
echo "lyrics cache writes: $(grep -c 'Velloran-v3/' "$work/trace" || true)"
echo "history entries: $(/usr/bin/python3 -c "import json,sys;print(len(json.load(open(sys.argv[1]))))" "$XDG_DATA_HOME/Velloran/recently_played.json" 2>/dev/null || echo 0)"
echo "lyrics cache files: $(ls "$XDG_CACHE_HOME/Velloran-v3" 2>/dev/null | wc -l)"
