#!/usr/bin/env bash
# cantorel beside Debian's osdlyrics on a private Xvfb (1920x1080) with openbox:
# see bench_beside_osdlyrics.py. Build first: bash tools/build.sh
#   bash bench/host/run_bench_beside_osdlyrics.sh [--runs 3] [--seconds 60] [--warmup 10]
#        [--shots DIR] [--only osdlyrics|cantorel]
# osdlyrics (and python3-chardet and python3-pycurl, which its daemon imports but its package
# does not name), mpv and mpv-mpris are needed only here; when one is missing it
# is installed with apt-get (with sudo when not root).
set -euo pipefail
cd "$(dirname "$0")/../.."
missing=()
for pkg in osdlyrics python3-chardet python3-pycurl mpv mpv-mpris ffmpeg xvfb openbox; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing what the benchmark needs: ${missing[*]}" >&2
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
source tools/x11session.sh
x11_bench_begin
x11_session_start "$work"
XSERVER_PID=${pids[0]} /usr/bin/python3 bench/host/bench_beside_osdlyrics.py "$@"
