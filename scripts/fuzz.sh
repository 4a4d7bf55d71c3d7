#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang into build-fuzz/, replays each
# target's seed corpus, then fuzzes each target for a bounded time.
#
#   scripts/fuzz.sh                    every target, FUZZ_SECONDS each
#   scripts/fuzz.sh fido_area_fuzz     one target (names as in fuzz/)
#   FUZZ_SECONDS=3600 scripts/fuzz.sh  a longer run
#   FUZZ_RUNS=1000000 FUZZ_SECONDS=0 scripts/fuzz.sh
#                                      a number of executions instead
#
# New inputs found are kept in build-fuzz/corpus/<target>/ (not in the
# repository); a crash leaves its input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

# The one place that bounds the time of a run: seconds per target.
seconds=${FUZZ_SECONDS:-30}
runs=${FUZZ_RUNS:--1}

build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DMSGBASE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  bin=$build/fuzz/$target
  seeds=fuzz/corpus/${target%_fuzz}
  work=$build/corpus/$target
  mkdir -p "$work"
  corpora=("$work")
  if [ -d "$seeds" ]; then
    corpora+=("$seeds")
    echo "== $target: replaying $seeds"
    "$bin" -runs=0 -artifact_prefix="$build/findings/$target-" "$seeds" \
      >"$build/$target.log" 2>&1 || { tail -n 40 "$build/$target.log"; exit 1; }
  fi
  echo "== $target: fuzzing (${seconds} s, runs ${runs})"
  "$bin" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "${corpora[@]}" \
    >"$build/$target.log" 2>&1 || { tail -n 40 "$build/$target.log"; exit 1; }
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
    "$build/$target.log"
done
echo "fuzz: ${#targets[@]} passed, 0 failed"
