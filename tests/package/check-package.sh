#!/usr/bin/env bash
# Builds the .deb from a finished build folder and checks it without root:
# its contents and dependencies, the desktop entries, the man pages, lintian
# where it is installed, and the unpacked KorvantelReflash answering /Q in
# emulation. Also checks that the programs configure without the test
# libraries and that the emulated driver installs only on request.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/out/korvantel_*_*.deb)
echo "built $(basename "$deb")"

# Contents: the programs, the desktop entries, the icon, the man pages, the
# example registry file; never the emulated driver.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for f in /usr/bin/KorvantelReflash /usr/bin/KorMagn /usr/bin/korimg /usr/bin/korvantel-sim \
  /usr/share/applications/KorvantelReflash.desktop /usr/share/applications/KorMagn.desktop \
  /usr/share/icons/hicolor/scalable/apps/korvantel.svg \
  /usr/share/icons/hicolor/48x48/apps/korvantel.png \
  /usr/share/man/man1/KorvantelReflash.1.gz /usr/share/man/man1/KorMagn.1.gz \
  /usr/share/man/man1/korimg.1.gz /usr/share/man/man1/korvantel-sim.1.gz \
  /usr/share/doc/korvantel/registry.reg.example /usr/share/doc/korvantel/copyright \
  /usr/lib/korvantel/modules/libkorvantel-wx.so /usr/lib/tmpfiles.d/korvantel.conf; do
  grep -qxF "$f" "$scratch/contents" || fail "the package lacks $f"
done
if [ -f "$source/udev/70-korvantel.rules" ]; then
  grep -q '/70-korvantel.rules$' "$scratch/contents" || fail "the package lacks the udev rules"
fi
grep -q 'libKorCom' "$scratch/contents" && fail "the package carries the emulated driver"
# The run lock's folder is made on installation, not only at the next boot.
dpkg-deb -I "$deb" postinst 2>/dev/null | grep -q 'systemd-tmpfiles --create korvantel.conf' ||
  fail "the package does not make the run lock's folder on installation"

# Dependencies come from dpkg-shlibdeps: the C library and the toolkit at least.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libwxgtk3.2; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop entries"
else
  echo "desktop-file-validate not installed: desktop entries not validated"
fi

for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'SYNOPSIS' ||
    fail "$(basename "$page") renders no synopsis"
done

if command -v lintian >/dev/null; then
  # Errors and warnings fail; informational tags do not.
  lintian --no-tag-display-limit "$deb" 2>/dev/null >"$scratch/lintian" || true
  if grep -E '^[EW]: ' "$scratch/lintian"; then fail "lintian"; fi
else
  echo "lintian not installed: package not linted"
fi

# The unpacked program on an emulated touchpad, in a sandbox with a run lock
# of its own: the machine's lock belongs to real runs.
sandbox="$scratch/sandbox"
mkdir -p "$sandbox/lock"
run() {
  (cd "$sandbox" && env -u DISPLAY -u WAYLAND_DISPLAY LANGUAGE=en_US LC_ALL=C LANG=C \
    KORVANTEL_UI=console KORVANTEL_EMULATE="$sandbox/pad.state" KORVANTEL_LOCK_DIR="$sandbox/lock" \
    KORVANTEL_COMMON_APPDATA="$sandbox/appdata" KORVANTEL_HKLM="$sandbox/hklm.reg" \
    KORVANTEL_HKCU="$sandbox/hkcu.reg" KORVANTEL_POWEROFF_RECORD="$sandbox/poweroff" "$@" </dev/null)
}
run "$root/usr/bin/korvantel-sim" create pad.state --build-id 1000 >/dev/null
answer=$(run "$root/usr/bin/KorvantelReflash" /Q) || fail "installed /Q exited $?"
[ "$answer" = "Current FW ID:  1000" ] || fail "installed /Q answered '$answer'"
version=$(run "$root/usr/bin/KorvantelReflash" --version)
[ "$version" = "KorvantelReflash 17.0.8.2" ] || fail "installed --version answered '$version'"
# The installed program finds its window module and every symbol the module
# needs: a box on a private display loads it. The box waits for a click, so
# the program is stopped once the module is in, or once it has ended.
if command -v Xvfb >/dev/null; then
  module="file=$root/usr/bin/../lib/korvantel/modules/libkorvantel-wx.so"
  (cd "$sandbox" && LD_DEBUG=files LD_DEBUG_OUTPUT="$sandbox/ld" \
    KORVANTEL_EMULATE="$sandbox/pad.state" KORVANTEL_LOCK_DIR="$sandbox/lock" \
    KORVANTEL_COMMON_APPDATA="$sandbox/appdata" \
    KORVANTEL_HKLM="$sandbox/hklm.reg" KORVANTEL_HKCU="$sandbox/hkcu.reg" \
    KORVANTEL_POWEROFF_RECORD="$sandbox/poweroff" \
    bash "$source/tests/support/with-xvfb.sh" -s 640x480x24 \
    sh -c 'echo $$ >"$0"; exec "$@"' "$sandbox/window.pid" \
    "$root/usr/bin/KorvantelReflash" /Q >"$sandbox/window.out" 2>&1 </dev/null) &
  shown=$!
  while kill -0 "$shown" 2>/dev/null &&
    ! grep -qhF "$module" "$sandbox"/ld.* 2>/dev/null; do
    sleep 0.2
  done
  # The program's own process (the box shown): the one this script started.
  if kill -0 "$shown" 2>/dev/null && [ -s "$sandbox/window.pid" ]; then
    kill "$(cat "$sandbox/window.pid")" 2>/dev/null || true
  fi
  wait "$shown" || true
  grep -qhF "$module" "$sandbox"/ld.* ||
    fail "the installed program did not load its window module"
  grep -q "no windows" "$sandbox/window.out" && fail "$(cat "$sandbox/window.out")"
fi

# The emulated driver installs only as its own component, off the library path.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
find "$scratch/prefix" -name 'libKorCom*' | grep -q . && fail "plain install carries the emulated driver"
cmake --install "$build" --prefix "$scratch/emulation" --component emulation >/dev/null
find "$scratch/emulation" -path '*/korvantel/emulation/libKorCom.so' | grep -q . ||
  fail "the emulation component lacks libKorCom.so"

# Without tests the build asks for neither GoogleTest nor Google Benchmark.
cmake -S "$source" -B "$scratch/notests" -G Ninja -DBUILD_TESTING=OFF >"$scratch/notests.log" 2>&1 ||
  { cat "$scratch/notests.log" >&2; fail "configure with BUILD_TESTING=OFF"; }
if grep -qE '^(GTest_DIR|benchmark_DIR):' "$scratch/notests/CMakeCache.txt" 2>/dev/null; then
  fail "BUILD_TESTING=OFF still looks for the test libraries"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
