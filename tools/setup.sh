#!/usr/bin/env bash
# Installs every Debian/Ubuntu package that building, testing and running Quillmere needs.
# Idempotent: when everything is present it only queries dpkg and returns.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  qcoro-qt6-dev
  libsqlite3-dev libsqlitecpp-dev
  libicu-dev
  libical-dev
  sqlite3  # the floor of bench_export (tools/bench.sh)
  qt6-websockets-dev qtkeychain-qt6-dev qt6-multimedia-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev
  xvfb xauth
  desktop-file-utils appstream xdg-utils dbus
  tzdata
  fonts-inter fonts-noto-cjk fonts-noto-color-emoji
  qt6-translations-l10n
  # The local Supabase test server (tests/cloud_server) and its conformance run.
  postgresql python3-aiohttp python3-psycopg
)
# The conformance run needs Node and npm; a Node installed some other way is kept.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
