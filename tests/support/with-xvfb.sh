#!/usr/bin/env bash
# Runs a command on a private Xvfb display and stops the server afterwards.
# Usage: with-xvfb.sh [-s WIDTHxHEIGHTxDEPTH] command args...
set -euo pipefail
screen=1280x1024x24
if [ "${1:-}" = "-s" ]; then
  screen=$2
  shift 2
fi
# -displayfd lets the server pick a free display and tell us which.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 20 display <"$fifo"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
"$@"
