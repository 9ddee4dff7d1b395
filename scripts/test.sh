#!/usr/bin/env bash
# From a fresh clone: install what is needed, configure, build, check the
# formatting and run every test (unit, e2e, gui, bench-smoke, the package, and
# the fuzz targets' replay of their seeds and regressions). Then the unit and e2e
# tests once more in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), where any finding fails the run; then the Windows build under
# Wine (label win). KORVANTEL_SKIP_WINDOWS=1 skips the Windows half on a
# developer's machine; CI always runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# A build folder configured before keeps its generator; a new one uses Ninja.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DKORVANTEL_WERROR=ON >/dev/null
else
  cmake -S . -B build -G Ninja -DKORVANTEL_WERROR=ON >/dev/null
fi
cmake --build build --parallel "$(nproc)"

# The formatting was written with clang-format 14; other versions format
# differently, so the check runs only with that one.
formatter=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
    "$candidate" --version | grep -qE 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -n "$formatter" ]; then
  CLANG_FORMAT=$formatter bash scripts/check-format.sh
else
  echo "test: clang-format 14 not found, format check skipped"
fi

python3 scripts/check-includes.py

(cd build && ctest --output-on-failure -j2 "$@")

cmake -S . -B build-asan -G Ninja -DKORVANTEL_WERROR=ON \
  -DKORVANTEL_SANITIZE=address,undefined >/dev/null
cmake --build build-asan
# Leaks count as findings too; every report stops the program at once.
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd build-asan && ctest --output-on-failure -j2 -L 'unit|e2e' "$@"
)

if [ "${KORVANTEL_SKIP_WINDOWS:-0}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "Windows build skipped (KORVANTEL_SKIP_WINDOWS=1)"
  exit 0
fi
cmake -S . -B build-win -G Ninja -DKORVANTEL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake >/dev/null
cmake --build build-win
# One Wine test at a time: two Wine servers side by side on two cores gave
# failures of Wine's own (CreateProcess error 1359, a window 30 s late).
(cd build-win && ctest --output-on-failure -j1 -L win)
