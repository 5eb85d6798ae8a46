#!/bin/sh
# The long convergence run: N seeded multi-device sequences against the local Supabase test server.
#   tools/convergence.sh [SEEDS] [FIRST_SEED] [STEPS]
# Builds test_cloud in build/test (the sanitised test build) when needed and prints the figures.
set -eu
cd "$(dirname "$0")/.."
seeds=${1:-200}
first=${2:-1000}
steps=${3:-40}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
[ -f build/test/build.ninja ] ||
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_BENCH=OFF >/dev/null
nice cmake --build build/test --target test_cloud >/dev/null
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
  QM_CONVERGENCE_SEEDS="$seeds" QM_CONVERGENCE_FIRST_SEED="$first" QM_CONVERGENCE_STEPS="$steps" \
  build/test/tests/test_cloud --gtest_filter='ConvergenceLongRun.*' 2>/dev/null | grep -E '^convergence:|FAILED|seed [0-9]+:' || true
