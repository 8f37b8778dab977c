#!/usr/bin/env bash
# The golden replays, recorded by the sanitizer test build, end with the very
# same hashes in the Release tree a player installs: no compiler flag may
# change how a game goes.
#   replay_release.sh TREE REPLAY...
set -uo pipefail
tree=$1
shift
status=0
for replay in "$@"; do
    if verdict=$("$tree/kelpmoor-sim" --data "$tree" --verify "$replay"); then
        echo "$(basename "$replay"): $verdict"
    else
        echo "FAIL: $(basename "$replay") in the Release tree: $verdict"
        status=1
    fi
done
exit $status
