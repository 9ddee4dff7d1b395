#!/usr/bin/env bash
# From a fresh clone: install what is needed, configure, build, check the
# formatting and run every test (unit, e2e, gui, bench-smoke), then the same
# for the Windows build under Wine (label win). KORVANTEL_SKIP_WINDOWS=1 skips
# the Windows half on a developer's machine; CI always runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DKORVANTEL_WERROR=ON >/dev/null
cmake --build build
bash scripts/check-format.sh
(cd build && ctest --output-on-failure -j2 "$@")

if [ "${KORVANTEL_SKIP_WINDOWS:-0}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "Windows build skipped (KORVANTEL_SKIP_WINDOWS=1)"
  exit 0
fi
cmake -S . -B build-win -G Ninja -DKORVANTEL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake >/dev/null
cmake --build build-win
(cd build-win && ctest --output-on-failure -j2 -L win)
