#!/usr/bin/env bash
# Runs supabase-js, the official client, against the local Supabase test server.
# Usage: run.sh [BUILD_DIR]   (npm's cache goes under BUILD_DIR; default: build/ of the checkout)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
cd "$here"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node and npm are needed: run tools/setup.sh" >&2
  exit 1
fi
# Install the pinned packages only when the lock file changed since the last install.
stamp=node_modules/.quillmere-lock.sha256
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  mkdir -p "$build/npm-cache"
  npm ci --no-audit --no-fund --loglevel=error --cache "$build/npm-cache"
  echo "$want" > "$stamp"
fi
# Idle keep-alive sockets of the clients would hold the run open for seconds after the last test.
force_exit=""
if node --help 2>/dev/null | grep -q -- --test-force-exit; then force_exit=--test-force-exit; fi
exec node --test $force_exit conformance.test.mjs protocol.test.mjs
