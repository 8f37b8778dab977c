#!/usr/bin/env bash
# Builds the Release tree (no sanitizers) that the install and package tests
# share: what a player installs must not carry the test build's checks. It
# builds every target, benchmarks included, as `make bench` does and as a
# packager would, with warnings left as warnings: a new compiler's warning
# (or a false positive at -O3) must never stop such a build.
#
#   release_tree.sh SOURCE_DIR TREE [WEB_BUILD]
#
# TREE may be the calling build itself when that is a plain Release one.
# WEB_BUILD, when it holds a browser build, goes into the service's package.
set -euo pipefail

source_dir=$1
tree=$2
web=()
[[ -n ${3:-} && -f ${3:-}/kelpmoor-raid.wasm ]] && web=(-DKP_WEB_BUILD_DIR="$(realpath "$3")")

# Configured every time, so a tree left by an older checkout gets today's
# settings; the calling build, when it is the tree, keeps its own.
if [[ ! -f $tree/CMakeCache.txt ]] || ! grep -q '^KP_SANITIZE:BOOL=OFF' "$tree/CMakeCache.txt" ||
    [[ $(realpath "$tree") == */release-tree ]]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKP_SANITIZE=OFF -DKP_FUZZ=OFF \
        -DKP_BENCH=ON -DKP_WERROR=OFF "${launcher[@]}" "${web[@]}" >/dev/null
fi
if grep -q '^KP_WERROR:BOOL=ON' "$tree/CMakeCache.txt"; then
    echo "FAIL: the Release tree $tree turns warnings into errors"
    exit 1
fi
# Every target; the screenshots are for the metadata check.
cmake --build "$tree" -j "$(nproc)" --target all kp_screenshots
