#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/). Extra arguments
# go to the CMake configure step, e.g. -DVELLORAN_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja "$@"
cmake --build build -j"$(nproc)"
