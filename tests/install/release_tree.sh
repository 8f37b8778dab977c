#!/usr/bin/env bash
# Builds the Release tree (no sanitizers) that the install and package tests
# share: what a player installs must not carry the test build's checks.
#
#   release_tree.sh SOURCE_DIR TREE
#
# TREE may be the calling build itself when that is a plain Release one.
set -euo pipefail

source_dir=$1
tree=$2

if [[ ! -f $tree/CMakeCache.txt ]] || ! grep -q '^KP_SANITIZE:BOOL=OFF' "$tree/CMakeCache.txt"; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKP_SANITIZE=OFF -DKP_FUZZ=OFF \
        -DKP_BENCH=OFF "${launcher[@]}"
fi
# The game's build makes everything an installation holds; the screenshots
# are for the metadata check.
cmake --build "$tree" -j "$(nproc)" --target kelpmoor-raid kelpmoor-sim kp_screenshots
