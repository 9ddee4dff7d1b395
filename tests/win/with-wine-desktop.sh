#!/usr/bin/env bash
# Runs a Windows program under Wine with windows that can be seen: meant to run
# inside tests/support/with-xvfb.sh. The Wine prefix (WINEPREFIX) and its
# server are this run's own, started on the private display and stopped at
# the end, so no window lands on another display.
# The screen's DPI is KORVANTEL_DPI (96 when not given), set in the prefix
# before the program starts, as a user's display scaling would set it.
# Usage: with-wine-desktop.sh WINE PROGRAM [ARGS...]
set -euo pipefail
: "${WINEPREFIX:?must name the Wine prefix of the window tests}"
: "${DISPLAY:?must run on a private X server}"
wine=$1
shift
export WINEDEBUG=-all
# The server is waited out too: the next test starts its own in this prefix
# and cannot while the old one is still going.
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; wineserver -w </dev/null >/dev/null 2>&1 || true' EXIT
wineboot </dev/null >/dev/null 2>&1
"$(dirname "$0")/wine-fonts.sh" "$wine"
# No window manager runs on the private server: Wine draws the title bars and
# their system menus itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
  </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${KORVANTEL_DPI:-96}" /f \
  </dev/null >/dev/null 2>&1
"$wine" "$@"
