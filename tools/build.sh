#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/). Extra arguments
# go to the CMake configure step, e.g. -DVELLORAN_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja "${launcher[@]}" "$@"
cmake --build build -j"$(nproc)"
