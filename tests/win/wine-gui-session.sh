#!/usr/bin/env bash
# Runs one Windows test program as real windows: on an X server of its own
# (Xvfb on a display number it picks itself) and in a Wine prefix with a server
# of its own, whose desktop is that display. Both go when the program ends.
# The screen's DPI is KORVANTEL_DPI (96 when not given).
# usage: wine-gui-session.sh PREFIX WINE PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1
wine=$2
shift 2

scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$scratch/display" 2>"$scratch/xvfb.log" </dev/null &
xvfb=$!
stop() {
  WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT

for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "wine-gui-session: Xvfb did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"
export WINEPREFIX=$prefix
# Makes the prefix on first use and starts its desktop on this display.
wineboot </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${KORVANTEL_DPI:-96}" /f \
  </dev/null >/dev/null 2>&1
"$wine" "$@"
