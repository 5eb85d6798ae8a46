#!/usr/bin/env bash
# Installs what is missing, builds Quillmere with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
# Let ccache reuse objects across checkouts at different paths (CI builds a fresh clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@"
