#!/usr/bin/env bash
# Builds the Debian package of Quillmere (release build, installed under /usr) and checks it with
# lintian. Prints the package's path; fails when lintian reports an error.
#
#   tools/package.sh            -> build/package/quillmere_<version>_<arch>.deb
#   sudo apt install ./build/package/quillmere_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
# What packaging needs beyond building: dpkg-shlibdeps (dpkg-dev), strip (binutils), lintian.
PACKAGES=(dpkg-dev binutils lintian)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
BUILD=build/package
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQM_BUILD_TESTS=OFF \
  -DQM_BUILD_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)" --target quillmere quillmere-sound
rm -f "$BUILD"/quillmere_*.deb
(cd "$BUILD" && cpack -G DEB)
deb=$(ls "$BUILD"/quillmere_*.deb)
# Errors fail the script; warnings and notes are shown for people to read.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
