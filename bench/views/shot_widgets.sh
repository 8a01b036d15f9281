#!/usr/bin/env bash
# Screenshots of the three widgets under OpenGL (OUTDIR/opengl) and under the
# software renderer (OUTDIR/software), each compared with what the X server
# shows and the software ones with the OpenGL ones. Runs on a private Xvfb with
# openbox. Build first: cmake -B build -DVELLORAN_BUILD_BENCH=ON && cmake --build build
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:?usage: shot_widgets.sh OUTDIR}
source tools/x11session.sh
x11_bench_begin
x11_session_start "$work"
export QT_QPA_PLATFORM=xcb
build/bench/shot_widgets "$out/opengl"
QT_QUICK_BACKEND=software build/bench/shot_widgets "$out/software" "$out/opengl"
