#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it
# installs only what is missing and refreshes the package lists at most once.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev
  libx11-dev libxtst-dev libxfixes-dev libxext-dev libxrender-dev
  libsystemd-dev libcap-dev dbus-daemon zlib1g-dev
  xvfb x11-utils xzoom imagemagick
  tmux
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
