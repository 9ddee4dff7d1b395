#!/usr/bin/env bash
# Starts or stops the Wine server of the build's own prefix (WINEPREFIX): the
# prefix is made on first use, and the server stays up between test programs.
set -euo pipefail
: "${WINEPREFIX:?must name the Wine prefix of the build}"
case "${1:-}" in
  start)
    # The server outlives this script: it must not hold the caller's output
    # open, or the test runner would wait for it.
    wineserver -p </dev/null >/dev/null 2>&1 || true  # 2: already up
    # wineboot makes a missing prefix and starts Wine's own services here, with
    # no output of a test for them to keep open.
    wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
