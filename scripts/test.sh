#!/usr/bin/env bash
# From a fresh clone: install what is needed, configure, build, check the
# formatting and run every test (unit, e2e, gui, bench-smoke, and the fuzz
# targets' replay of their seeds and regressions). Then the unit and e2e tests
# once more in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), where any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DKORVANTEL_WERROR=ON >/dev/null
cmake --build build
bash scripts/check-format.sh
(cd build && ctest --output-on-failure -j2 "$@")

cmake -S . -B build-asan -G Ninja -DKORVANTEL_WERROR=ON \
  -DKORVANTEL_SANITIZE=address,undefined >/dev/null
cmake --build build-asan
# Leaks count as findings too; every report stops the program at once.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j2 -L 'unit|e2e' "$@")
