#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test everything.
# Says what it installs and why it stops; nothing is installed when every
# package is there already (and no apt lock is taken then).
#
#   bash tools/deps.sh            install what is missing
#   bash tools/deps.sh --missing  only print the missing packages, one a line
#
# Sourcing it defines deps_missing and deps_install without running anything.
set -euo pipefail

deps_packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format ccache
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-5compat-dev
  libicu-dev libdbus-1-dev libcurl4-openssl-dev libxcb1-dev libgl-dev
  libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev
  libxcb-shape0-dev libxcb-xfixes0-dev libfontconfig-dev qt6-svg-dev libtag1-dev
  libglib2.0-dev qt6-declarative-dev-tools
  qt6-shadertools-dev qt6-shader-baker
  # run
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-shapes qml6-module-qtqml-models qml6-module-qttest
  qml6-module-qtqml
  fonts-noto-core fonts-noto-ui-core fonts-noto-cjk fonts-noto-color-emoji
  fonts-noto-extra
  dbus dbus-x11 perl xdg-utils xsecurelock
  # test: tzdata for the time-zone conversions, procps for ps and pkill
  mpv mpv-mpris ffmpeg xvfb openbox x11-utils x11-apps xterm xdotool python3 python3-dbus python3-gi
  desktop-file-utils dpkg-dev tzdata procps
  # test: the real playerctld
  playerctl
  # test: xrandr for two monitors on one screen, and KDE's window manager
  x11-xserver-utils kwin-x11
  # test: Xfce's window manager and a compositor
  xfwm4 picom
  # test: a wallpaper on the root window
  hsetroot
  # test: real tray panels
  xfce4-panel lxqt-panel
  # test: GNOME's shortcut schemas
  gnome-settings-daemon-common
)

# Prints, one a line, each named package that is not installed: unknown to
# dpkg, removed, half-installed or unpacked only. dpkg-query exits non-zero
# for a package it has never heard of, which is an answer here, not an error.
deps_missing() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || status=""
    [ "$status" = installed ] || printf '%s\n' "$package"
  done
}

# Installs the named packages that are missing, with sudo when not root.
# Returns non-zero, after a line saying why, when they cannot be installed.
deps_install() {
  local missing
  missing=$(deps_missing "$@" | tr '\n' ' ')
  missing=${missing% }
  if [ -z "$missing" ]; then
    echo "deps: all $# packages are installed; nothing to do"
    return 0
  fi
  local -a sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "deps: these packages are missing and installing them needs root (no sudo here): $missing" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "deps: installing $(wc -w <<<"$missing") missing packages: $missing"
  if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update; then
    echo "deps: apt-get update failed (its message is above); installing from the package lists at hand" >&2
  fi
  local code=0
  # shellcheck disable=SC2086 # the list is package names, split on purpose
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y $missing || code=$?
  if [ "$code" -ne 0 ]; then
    echo "deps: apt-get install failed with exit status $code (its message is above); still missing: $(deps_missing $missing | tr '\n' ' ')" >&2
    return "$code"
  fi
  local left
  left=$(deps_missing $missing | tr '\n' ' ')
  if [ -n "${left// /}" ]; then
    echo "deps: apt-get reported success but these are still not installed: $left" >&2
    return 1
  fi
  echo "deps: installed $missing"
}

# Run, not sourced: `return` works only in a sourced file.
if ! (return 0 2>/dev/null); then
  case "${1-}" in
    --missing) deps_missing "${deps_packages[@]}" ;;
    "") deps_install "${deps_packages[@]}" ;;
    *) echo "usage: bash tools/deps.sh [--missing]" >&2; exit 2 ;;
  esac
fi
