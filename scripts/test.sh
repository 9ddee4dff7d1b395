#!/usr/bin/env bash
# From a fresh clone: install what is needed, configure, build, check the
# formatting and run every test (unit, e2e, gui, bench-smoke).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DKORVANTEL_WERROR=ON >/dev/null
cmake --build build
bash scripts/check-format.sh
cd build
ctest --output-on-failure -j2 "$@"
