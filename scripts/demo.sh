#!/usr/bin/env bash
# Builds the programs and runs the main job on a sample made here.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs" --target ferrit postello spoolard
bin=$PWD/build/bin

echo "== ferrit without arguments prints its usage:"
"$bin/ferrit" || true
