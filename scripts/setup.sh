#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Safe to run
# again: it names and installs only what is missing. Without root it uses
# sudo; without either it prints the command to run and stops.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache
  # libraries
  libwxgtk3.2-dev libx11-dev libxtst-dev libxfixes-dev libxext-dev
  libsystemd-dev libcap-dev zlib1g-dev
  # tests and benchmarks: unit tests, a private D-Bus for the logind tests,
  # window tests on Xvfb with screenshots, xzoom as the magnifier's yardstick
  libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon xvfb imagemagick xzoom
  # KorMagn on Wayland: the client library, the protocols' XML, XKB for keys and
  # PNG for the portal's picture; its tests' headless sway with the Screenshot
  # portal (the wlr back end needs PipeWire, the gtk one offers Access),
  # grim for pictures, swaybg for the pattern, wtype for keys
  libwayland-dev wayland-protocols libxkbcommon-dev libpng-dev
  sway swaybg grim wtype pipewire xdg-desktop-portal xdg-desktop-portal-wlr
  xdg-desktop-portal-gtk dbus-bin
  # the dialogs' narrow face, for texts that must fit the templates; faces
  # for the Chinese, Japanese, Korean and Thai tables, so their texts are
  # measured and pictured in real letters rather than missing-glyph boxes
  fonts-dejavu-core fonts-dejavu-extra fonts-droid-fallback fonts-tlwg-garuda-ttf
  # the format and include checks and the package check (cpack's dependency
  # scan, the desktop entries, the man pages)
  clang-format python3 dpkg-dev desktop-file-utils man-db
  # the Windows build: cross compilers, zlib for them, Wine to run its tests
  mingw-w64 wine wine64 libz-mingw-w64-dev
  # the faces the Windows dialog tests give their Wine prefix: Wine's own
  # (Tahoma, Marlett) and a Japanese one for the Japanese system faces
  fonts-wine fonts-ipafont-gothic
  # its Installer package (wixl; msitools to look into one), Authenticode
  # signing, and the throwaway certificate of the signing test
  wixl msitools osslsigncode openssl
  # a terminal for Wine's command prompt, where the console test types its commands
  tmux
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package the project needs is installed."
  exit 0
fi

apt_install=(apt-get install -y --no-install-recommends "${missing[@]}")
echo "setup: installing ${#missing[@]} Debian package(s): ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
  # sudo resets the environment: the front end is named on its command line.
  as_root=(sudo DEBIAN_FRONTEND=noninteractive)
else
  echo "setup: installing needs root, and sudo is not available. As root, run:" >&2
  echo "  apt-get update && DEBIAN_FRONTEND=noninteractive ${apt_install[*]}" >&2
  echo "then run this command again." >&2
  exit 1
fi

"${as_root[@]}" apt-get update
"${as_root[@]}" "${apt_install[@]}"
