#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; extra arguments go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
for b in "$BUILD"/bench/bench_*; do
  # Only programs: the build also leaves folders (bench_*_autogen) that pass -x.
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
