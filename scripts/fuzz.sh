#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
# Builds the fuzz targets with clang and libFuzzer (build-fuzz/bin/fuzz_*) and
# runs each named TARGET (default: all; e.g. api_device image) for SECONDS
# (default 60) on a copy of its seeds and regressions, then prints executions,
# executions per second, coverage, crashes and slow units. A crash input (and a
# slow unit) is left in build-fuzz/fuzz-runs/TARGET/crashes/; once mended, copy
# it to fuzz/regressions/TARGET/ so every test run replays it. The table counts
# only what this run found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*)
    echo "usage: $0 [SECONDS [TARGET...]]" >&2
    exit 2
    ;;
esac
shift $(($# > 0 ? 1 : 0))

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANTEL_FUZZ=ON >/dev/null
targets=()
if [ $# -eq 0 ]; then
  targets=(fuzz_targets)
else
  for name in "$@"; do
    if [ ! -d "fuzz/corpus/$name" ]; then
      echo "$0: no fuzz target named $name (see fuzz/corpus/)" >&2
      exit 2
    fi
    targets+=("fuzz_$name")
  done
fi
cmake --build build-fuzz --target "${targets[@]}"

bins=()
if [ $# -eq 0 ]; then
  bins=(build-fuzz/bin/fuzz_*)
else
  for name in "$@"; do bins+=("build-fuzz/bin/fuzz_$name"); done
fi

# Absolute paths: a target may change its working folder.
runs=$PWD/build-fuzz/fuzz-runs
rows=()
crashed=0
for bin in "${bins[@]}"; do
  name=${bin##*/fuzz_}
  dir=$runs/$name
  mkdir -p "$dir/corpus" "$dir/crashes"
  # Crash files of earlier runs stay for study; only this run's are counted.
  touch "$dir/started"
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
  # A slow unit only took longer than 10 s once (on a busy machine, too): it
  # is kept beside the crashes but is not one.
  crashes=$(find "$dir/crashes" -type f -newer "$dir/started" ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$dir/crashes" -type f -newer "$dir/started" -name 'slow-unit-*' | wc -l)
  if [ "$crashes" -gt 0 ]; then crashed=1; fi
  rows+=("$(printf '%-16s %12s %10s %8s %8s %6s' "$name" "${runs_done:-?}" "${per_second:-?}" \
    "${coverage:-?}" "$crashes" "$slow")")
done

printf '%-16s %12s %10s %8s %8s %6s\n' target executions 'exec/s' coverage crashes slow
printf '%s\n' "${rows[@]}"
exit $crashed
