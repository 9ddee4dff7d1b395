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

# Tests labelled realtime spend minutes asleep in real time (a reflash cut at
# many moments) and use almost no processor: each tree's run of them goes on
# in the background beside the next build, and the script waits for them at
# its end. Each runs in a session of its own, so a failure elsewhere that
# ends the script ends them too.
realtime_runs=()
start_realtime() { # TREE [ctest arguments]
  local tree=$1
  shift
  setsid ctest --test-dir "$tree" --output-on-failure -L realtime "$@" \
    >"$tree/realtime-tests.log" 2>&1 &
  realtime_runs+=("$!:$tree")
}
finish_realtime() {
  local run failed=0
  for run in "${realtime_runs[@]}"; do
    echo "Tests labelled realtime in ${run#*:}:"
    if wait "${run%%:*}"; then
      grep -E "tests passed|Total Test time" "${run#*:}/realtime-tests.log"
    else
      cat "${run#*:}/realtime-tests.log"
      failed=1
    fi
  done
  realtime_runs=()
  return "$failed"
}
stop_realtime() {
  local run
  for run in "${realtime_runs[@]}"; do
    kill -- "-${run%%:*}" 2>/dev/null || true
  done
}
trap stop_realtime EXIT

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

start_realtime build "$@"
(cd build && ctest --output-on-failure -j2 -LE realtime "$@")

# The sanitizer and Windows trees exist for their tests, so they trade speed
# of code for speed of building: line tables only (reports still give file and
# line), and no optimisation under the sanitizers, whose tests mostly wait on
# programs and sleeps (a third of the build time of -O2 -g). The Windows tree
# keeps -O1 for the magnifier's pixel loops under Wine.
set_tree_flags() { # OPTIMISATION: the build type's flags for a test tree
  tree_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$1 -g1 -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$1 -g1 -DNDEBUG")
}
set_tree_flags -O0
cmake -S . -B build-asan -G Ninja -DKORVANTEL_WERROR=ON "${tree_flags[@]}" \
  -DKORVANTEL_SANITIZE=address,undefined >/dev/null
cmake --build build-asan
# Leaks count as findings too; every report stops the program at once.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
start_realtime build-asan "$@"
(cd build-asan && ctest --output-on-failure -j2 -L 'unit|e2e' -LE realtime "$@")
unset ASAN_OPTIONS UBSAN_OPTIONS

if [ "${KORVANTEL_SKIP_WINDOWS:-0}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "Windows build skipped (KORVANTEL_SKIP_WINDOWS=1)"
  finish_realtime
  exit 0
fi
set_tree_flags -O1
cmake -S . -B build-win -G Ninja -DKORVANTEL_WERROR=ON "${tree_flags[@]}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake >/dev/null
cmake --build build-win
# One Wine test at a time: two Wine servers side by side on two cores gave
# failures of Wine's own (CreateProcess error 1359, a window 30 s late).
(cd build-win && ctest --output-on-failure -j1 -L win)
finish_realtime
