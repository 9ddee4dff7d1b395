#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz/bin/fuzz_*) and
# runs each for SECONDS (default 60) on a copy of its seeds and regressions,
# then prints executions per second, coverage and crashes. A crash input is
# left in build-fuzz/fuzz-runs/TARGET/crashes/; once mended, copy it to
# fuzz/regressions/TARGET/ so every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANTEL_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets

# Absolute paths: a target may change its working folder.
runs=$PWD/build-fuzz/fuzz-runs
rows=()
crashed=0
for bin in build-fuzz/bin/fuzz_*; do
  name=${bin##*/fuzz_}
  dir=$runs/$name
  mkdir -p "$dir/corpus" "$dir/crashes"
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
           -artifact_prefix="$dir/crashes/")
  [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="$PWD/fuzz/dict/$name.dict")
  # The first folder collects what the run finds; the others only seed it.
  "$bin" "${options[@]}" "$dir/corpus" "$PWD/fuzz/corpus/$name" "$PWD/fuzz/regressions/$name" \
    >"$dir/log" 2>&1 || true
  # A run that stopped at once may lack any of the figures.
  runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  coverage=$( (grep -o 'cov: [0-9]*' "$dir/log" || true) | tail -1 | cut -d' ' -f2)
  crashes=$(find "$dir/crashes" -type f | wc -l)
  if [ "$crashes" -gt 0 ]; then crashed=1; fi
  rows+=("$(printf '%-16s %12s %10s %8s %8s' "$name" "${runs_done:-?}" "${per_second:-?}" \
    "${coverage:-?}" "$crashes")")
done

printf '%-16s %12s %10s %8s %8s\n' target executions 'exec/s' coverage crashes
printf '%s\n' "${rows[@]}"
exit $crashed
