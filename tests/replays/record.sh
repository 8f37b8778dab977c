#!/usr/bin/env bash
# Records the golden replays again from their scripts, with the sim of a
# build tree: bash tests/replays/record.sh build/test
# Do this only when a change to the game is meant to change how games go;
# the tests then check the new files, and the commit says why they changed.
set -euo pipefail
build=$(cd "${1:?usage: record.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in "$here"/*.sim; do
  name=$(basename "$script" .sim)
  rm -rf "$work/Replays"
  (cd "$work" && { cat "$script"; echo dump; } | "$build/kelpmoor-sim" --data "$build" >"$work/dump.json")
  kept=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["replay"] or "")' "$work/dump.json")
  [ -n "$kept" ] || { echo "record.sh: $name.sim ended no game" >&2; exit 1; }
  cp "$work/$kept" "$here/$name.kpreplay"
  echo "$name: $("$build/kelpmoor-sim" --data "$build" --verify "$here/$name.kpreplay")"
done
