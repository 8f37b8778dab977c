#!/usr/bin/env bash
# The browser tests' tools from the npm registry (puppeteer-core drives
# Debian's chromium; no browser is downloaded), into build/web-test-node,
# reinstalled only when tests/web/package.json changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$root/build/web-test-node
mkdir -p "$dir"
if cmp -s "$root/tests/web/package.json" "$dir/package.json" && [ -d "$dir/node_modules/puppeteer-core" ] &&
   [ -d "$dir/node_modules/lighthouse" ]; then
  exit 0
fi
cp "$root/tests/web/package.json" "$dir/package.json"
# No browser download: the tests use /usr/bin/chromium.
(cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --loglevel=error)
