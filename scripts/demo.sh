#!/usr/bin/env bash
# The main job from a fresh clone: install what is needed, build, create an
# emulated touchpad and a matching firmware image, then query the touchpad,
# reflash it silently and query it again. Everything stays in build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DKORVANTEL_WERROR=ON >/dev/null
cmake --build build --target KorvantelReflash korimg korvantel-sim KorCom

bin=$PWD/build/bin
demo=$PWD/build/demo
mkdir -p "$demo"
cd "$demo"

# The emulated touchpad: board 4417, firmware build 1000, kept in a state file.
export KORVANTEL_EMULATE=$demo/touchpad.state
export KORVANTEL_COMMON_APPDATA=${KORVANTEL_COMMON_APPDATA:-$demo/appdata}
export KORVANTEL_UI=${KORVANTEL_UI:-console}
# The demo's touchpad is its own emulated one: its run lock stays in the demo
# folder, so the demo runs as any account, beside a real run of the program.
export KORVANTEL_LOCK_DIR=${KORVANTEL_LOCK_DIR:-$demo/lock}
mkdir -p -m 0755 "$KORVANTEL_LOCK_DIR"
"$bin/korvantel-sim" create touchpad.state --force
"$bin/korvantel-sim" show touchpad.state

# A firmware image for that board with build 2000 (the name gives the Varnel ID).
"$bin/korimg" make --product TM4417-001 --build-id 2000 VR0002000.img
"$bin/korimg" info VR0002000.img

run() {
  echo
  echo "\$ KorvantelReflash $*"
  status=0
  "$bin/KorvantelReflash" "$@" || status=$?
  echo "(exit status $status)"
}

log=$KORVANTEL_COMMON_APPDATA/Korvantel/KorReflash/KorReflash.log
run /Q
run /S /T BD4417 /I HID VR0002000.img
# Each run writes the log anew: keep the reflash's before the next query.
cp "$log" reflash.log
echo "The reflash's log ends:"
tail -n 4 reflash.log
run /Q
"$bin/korvantel-sim" show touchpad.state | tail -n 1

echo
echo "Each run's log: $log (the reflash's is kept in $demo/reflash.log)"
