#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
# Tests on always: a build folder configured without them (as the README's
# Installing section once did) would leave ctest running stale programs.
flags=(-DBUILD_TESTING=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags+=(-DMSGBASE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

# The peer tests run the smapi tools when they can be built here
# (scripts/peers.sh also installs crashmail); without them they skip.
scripts/peers.sh --smapi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
