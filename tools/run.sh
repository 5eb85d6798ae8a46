#!/usr/bin/env bash
# Installs what is missing, builds Quillmere (release) and starts it with any arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j"$(nproc)" --target quillmere
exec "$BUILD/quillmere" "$@"
