#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test everything.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-5compat-dev
  libicu-dev libdbus-1-dev libcurl4-openssl-dev libxcb1-dev libgl-dev
  # run
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects
  dbus dbus-x11 perl xdg-utils
  # test
  mpv mpv-mpris ffmpeg xvfb openbox x11-utils xdotool python3 python3-dbus python3-gi
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

$sudo apt-get update || echo "deps: apt-get update failed; installing from the lists at hand" >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${packages[@]}"
