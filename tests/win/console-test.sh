#!/usr/bin/env bash
# KorvantelReflash typed at a command prompt, as a Windows user types it: Wine's
# cmd runs in a terminal (tmux), the keys are typed into it, and the screen is
# read back. The command processor finds KorvantelReflash.com before the .exe;
# the prompt waits for the program, its texts land on the console before the
# next command's, %ERRORLEVEL% holds its status, and a Ctrl+C during the flash
# is held until the outcome is told.
# usage: console-test.sh WINE BIN_FOLDER
set -euo pipefail
wine=$1 bin=$2
: "${WINEPREFIX:?must name the Wine prefix of the build}"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

sandbox=$(mktemp -d /tmp/korvantel-console.XXXXXX)
socket=korvantel-console-$$
tmux_() { tmux -L "$socket" "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$sandbox"
}
trap cleanup EXIT

win() { winepath -w "$1" 2>/dev/null; }
export KORVANTEL_UI=console
export KORVANTEL_EMULATE=$(win "$sandbox/touchpad.state")
export KORVANTEL_COMMON_APPDATA=$(win "$sandbox/appdata")
export KORVANTEL_POWEROFF_RECORD=$(win "$sandbox/poweroff")
mkdir -p "$sandbox/appdata"
sim() { (cd "$sandbox" && "$wine" "$bin/korvantel-sim.exe" "$@" </dev/null 2>&1 | tr -d '\r'); }
(cd "$sandbox" && "$wine" "$bin/korimg.exe" make --build-id 2000 fw.img </dev/null >/dev/null 2>&1) ||
  { echo "console-test: cannot make the image" >&2; exit 1; }
image=$(win "$sandbox/fw.img")

screen() { tmux_ capture-pane -p -J -S - -E - -t console | tr -d '\r'; }
# Waits up to a minute for TEXT on the screen.
wait_for() {
  local text=$1
  for _ in $(seq 600); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "never on the screen: $text"
  screen >&2
  return 1
}
# A command's status as the next command told it ("NAME: 0"): the typed
# line itself shows the variable, never a number.
wait_for_status() {
  for _ in $(seq 600); do
    screen | grep -qE "^$1: -?[0-9]+\$" && break
    sleep 0.1
  done
  screen | grep -E "^$1: -?[0-9]+\$" | head -1 | sed 's/.*: //'
}
status_line() { screen | grep -nE "^$1: -?[0-9]+\$" | head -1 | cut -d: -f1 | grep . || echo 0; }
last_line_of() { screen | grep -nF -- "$1" | tail -1 | cut -d: -f1 | grep . || echo 999999; }
type_line() { tmux_ send-keys -t console -l "$1" && tmux_ send-keys -t console Enter; }
# The line number of the first line holding TEXT, or a large number.
line_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1 | grep . || echo 999999; }

# A terminal in the programs' folder: first Wine's command prompt in it.
tmux_ new-session -d -s console -x 200 -y 50 -c "$bin" "bash --norc --noprofile"
type_line "$wine cmd"
wait_for 'build-win\bin>'

echo "== a query: the texts, then the prompt with the status"
sim create touchpad.state --force --build-id 1234 >/dev/null
type_line 'KorvantelReflash /Q'
type_line 'echo query: %ERRORLEVEL%'
status=$(wait_for_status query)
[ "$status" = 0 ] || fail "the query's status: '$status'"
[ "$(line_of 'Current FW ID:  1234')" -lt "$(status_line query)" ] ||
  fail "the firmware ID is not on the console before the next command"

echo "== a refused argument: its status in %ERRORLEVEL%"
type_line "KorvantelReflash /S /I hid \"$image\""
type_line 'echo refused: %ERRORLEVEL%'
status=$(wait_for_status refused)
[ "$status" = 1 ] || fail "the refused argument's status: '$status'"

echo "== a reflash answered Yes: its progress, then the prompt"
type_line "KorvantelReflash /I HID \"$image\""
wait_for 'Proceed with reflashing?' && type_line 'y'
type_line 'echo reflash: %ERRORLEVEL%'
status=$(wait_for_status reflash)
[ "$status" = 0 ] || fail "the reflash's status: '$status'"
[ "$(last_line_of 'Reflashing ')" -lt "$(status_line reflash)" ] ||
  fail "the progress is not all on the console before the next command"
[ "$(line_of 'Reflash succeeded.')" -lt "$(status_line reflash)" ] ||
  fail "the outcome is not told before the prompt comes back"
sim show touchpad.state | grep -qF 'build ID 2000' || fail "the touchpad was not reflashed"
type_line 'exit'
wait_for 'bash'

# Wine's cmd ends on Ctrl+C itself, and its end takes the terminal's processes
# with it (Windows' cmd waits for its command): the launcher is started
# straight from the terminal here, its status read by the shell. Under Wine a
# Windows program's status reaches the shell as its lowest byte.
echo "== Ctrl+C while the flash is written: held until the outcome is told"
sim create touchpad.state --force --build-id 1234 --program-us 150000 >/dev/null
# A clean screen: only this run's lines from here on.
type_line 'clear'
sleep 1
tmux_ clear-history -t console
type_line "$wine KorvantelReflash.com /I HID '$image'; echo interrupted: \$?"
wait_for 'Proceed with reflashing?' && type_line 'y'
if wait_for 'Reflashing 10 %'; then
  tmux_ send-keys -t console C-c
  # Whole, on a line of its own: the progress written meanwhile by the
  # flash's thread never lands inside it.
  wait_for 'The reflash continues and cannot be interrupted. The program will end when it is over.'
  status=$(wait_for_status interrupted)
  # The program ends on the console's request once the outcome is told:
  # STATUS_CONTROL_C_EXIT (0xC000013A), as the console's default would.
  [ "$status" = 58 ] || fail "the interrupted reflash's status: '$status'"
  [ "$(line_of 'Reflash succeeded.')" -lt "$(status_line interrupted)" ] ||
    fail "the interrupted reflash's outcome is not told before the launcher ends"
fi
sim show touchpad.state | grep -qF 'build ID 2000' || fail "the interrupted reflash did not finish"

if [ "$failures" -ne 0 ]; then
  screen >&2 || true
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the console launcher waits, tells and returns the status"
