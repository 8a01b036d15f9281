#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test everything.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format ccache
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-5compat-dev
  libicu-dev libdbus-1-dev libcurl4-openssl-dev libxcb1-dev libgl-dev
  libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-icccm4-dev qt6-declarative-dev-tools libtag1-dev
  qt6-shadertools-dev qt6-shader-baker
  # run
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-shapes qml6-module-qtqml-models qml6-module-qttest
  qml6-module-qtqml
  fonts-noto-core fonts-noto-ui-core fonts-noto-cjk fonts-noto-color-emoji
  dbus dbus-x11 perl xdg-utils xsecurelock
  # test
  mpv mpv-mpris ffmpeg xvfb openbox x11-utils x11-apps xterm xdotool python3 python3-dbus python3-gi
  desktop-file-utils dpkg-dev
)

# Nothing to do when every package is installed already (no apt lock taken).
missing=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>&1 |
  awk '$1 != "ii" { n++ } END { print n + 0 }')
if [ "$missing" -eq 0 ]; then exit 0; fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

$sudo apt-get -o DPkg::Lock::Timeout=600 update || echo "deps: apt-get update failed; installing from the lists at hand" >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y "${packages[@]}"
