#!/usr/bin/env bash
# The whole game on the play page of a real kelpmoor-scores started with
# --web, in headless Chromium: a game played with synthetic keys is sent
# with its name and its replay, and its row must turn verified and bound on
# the table; storage, a gamepad, full screen and focus are checked on the
# way (play.mjs). The browser's replay of that game must then verify with
# kelpmoor-sim and play to its end in the desktop game.
#
#   play_e2e.sh SERVER SIM GAME DATA_DIR SITE_DIR NODE_DIR ARTEFACT_DIR
set -euo pipefail
server=$(realpath "$1")
sim=$(realpath "$2")
game=$(realpath "$3")
data=$(realpath "$4")
site=$(realpath "$5")
node_dir=$(realpath "$6")
artefacts=$(realpath -m "$7")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/web_service.sh"
mkdir -p "$artefacts"
web_start "$server" "$site" "$node_dir"

node "$work/node/play.mjs" "$base" "$work" || fail "the play page"

# The score, sent through the page's fetch, and the replay after it: the
# verifier re-runs the browser's game and binds it to its challenge.
for _ in $(seq 600); do
    grep -q ' verify replay [0-9]* verified and bound ' "$work/server.log" && break
    grep -q ' verify replay [0-9]* refused ' "$work/server.log" && fail "the browser's game was refused"
    sleep 0.1
done
grep -q ' verify replay [0-9]* verified and bound ' "$work/server.log" ||
    fail "the browser's game was not verified and bound: $(grep -E 'verify|submission|challenge|game-end' "$work/server.log" | tail -n 5)"
fetch "$base/api/scores" | python3 -c '
import json, sys
rows = json.load(sys.stdin)
rows = rows.get("scores", rows) if isinstance(rows, dict) else rows
ok = any(r.get("name") == "WEBTEST" and r.get("verified") and r.get("bound") for r in rows)
sys.exit(0 if ok else 1)' || fail "the table has no verified, bound row for WEBTEST: $(fetch "$base/api/scores" | head -c 400)"
echo "ok   the browser's game is verified and bound on the table"

# The same game, on the desktop.
cp "$work/browser-game.kpreplay" "$artefacts/"
verdict=$("$sim" --data "$data" --verify "$work/browser-game.kpreplay") || fail "kelpmoor-sim --verify: $verdict"
echo "ok   kelpmoor-sim --verify: $verdict"
score=$(cat "$work/browser-score.txt")
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
    timeout 300 "$game" --data "$data" --replay "$work/browser-game.kpreplay") 2>"$work/desktop.log" ||
    fail "the desktop game could not watch it: $(tail -n 3 "$work/desktop.log")"
grep -q "replay over: $score points" "$work/desktop.log" ||
    fail "the desktop game's replay ended otherwise: $(tail -n 3 "$work/desktop.log")"
echo "ok   the desktop game plays it to its $score points"
echo "play e2e: all checks passed"
