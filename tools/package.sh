#!/usr/bin/env bash
# Builds the Debian package velloran_<version>_<arch>.deb from this checkout,
# without questions: installs the build packages (tools/deps.sh), configures an
# optimised build for the /usr prefix in build-package/ (tests off), and lets
# CPack make the package from the install rules.
#
#   bash tools/package.sh [OUTPUT_DIR]     # default: the top of the checkout
#
# VELLORAN_PACKAGE_BUILD_DIR names another build folder;
# VELLORAN_SKIP_DEPS=1 skips tools/deps.sh (everything is installed already).
# Prints the path of the package as its last line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top}" && cd "${1:-$top}" && pwd)
build=${VELLORAN_PACKAGE_BUILD_DIR:-$top/build-package}

if [ "${VELLORAN_SKIP_DEPS:-0}" != 1 ]; then
  bash "$top/tools/deps.sh"
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths under the checkout hashed relative to it, so a second build folder
  # reuses what the first compiled (the package is stripped: no debug paths).
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
fi
cmake -S "$top" -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELLORAN_BUILD_TESTS=OFF \
  -DVELLORAN_BUILD_BENCH=OFF \
  -DVELLORAN_SANITIZE=OFF
cmake --build "$build" -j"$(nproc)"

# CPack writes into its own folder; only the finished package is moved out.
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package")
debs=("$build"/package/velloran_*.deb)
if [ ! -f "${debs[0]}" ] || [ "${#debs[@]}" -ne 1 ]; then
  echo "package: cpack made no single velloran_*.deb" >&2
  exit 1
fi
name=$(basename "${debs[0]}")
mv -f "${debs[0]}" "$out/$name"
echo "$out/$name"
