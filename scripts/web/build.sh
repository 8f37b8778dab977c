#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten, against the
# libraries of scripts/web/build-deps.sh, into a folder the score service
# serves with --web.
# Usage: scripts/web/build.sh ASSET_TREE SITE_DIR [cmake options...]
#   ASSET_TREE: a desktop build folder whose Data/ and Music/ are built
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
assets=$(cd "$1" && pwd); site=$(mkdir -p "$2" && cd "$2" && pwd); shift 2
deps=${KP_WEB_DEPS:-$root/build/web-deps}
tree=${KP_WEB_TREE:-$root/build/web-tree}
prefix=$deps/prefix
# Debian's node-acorn, for emcc's optimizing link when node is not Debian's.
export NODE_PATH=/usr/share/nodejs
# Only the browser's libraries: pkg-config would otherwise find the desktop's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
emcmake cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DKP_WEB_PREFIX="$prefix" \
  -DKP_WEB_ASSETS="$assets" -DKP_WEB_SITE="$site" -DKP_BENCH=OFF "$@" > "$tree.configure.log" 2>&1 ||
  { cat "$tree.configure.log"; exit 1; }
nice cmake --build "$tree" -j "${JOBS:-$(nproc)}"
echo "browser build: $site"
