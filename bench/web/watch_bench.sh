#!/usr/bin/env bash
# Watching a verified game in the browser, beside the native game watching
# the same replay: the bench's long game is sent to a kelpmoor-scores
# serving the browser build, then watched on its /watch/ID page in headless
# Chromium (first picture, bytes sent, pictures a second, the browser's
# CPU) and by `kelpmoor-raid --replay` in Xvfb (the game's CPU and the X
# server's), each for SECONDS of play.
#
#   bench/web/watch_bench.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR (default build/bench, from `make bench`) holds kelpmoor-scores,
# kelpmoor-sim and kelpmoor-raid; the browser build is build/web (`make
# web`), its test tools build/web-test-node (scripts/web/install-test-tools.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$here/build/bench}")
seconds=${2:-30}
site=$here/build/web
for p in kelpmoor-scores kelpmoor-sim kelpmoor-raid; do
    [[ -x $build/$p ]] || { echo "no $p in $build (make bench)"; exit 1; }
done
[[ -f $site/kelpmoor-raid.wasm ]] || { echo "no browser build in $site (make web)"; exit 1; }
source "$here/tests/server/service.sh"
source "$here/tests/ops/exchange.sh"
source "$here/tests/e2e/xsession.sh"
x_require Xvfb

work=$(mktemp -d)
server_pid=
game_pid=
cleanup() {
    [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null || true
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    x_cleanup
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 5 "$work/server.log" 2>/dev/null; exit 1; }
fetch() { curl -sS --max-time 20 "$@"; }

replay=$here/bench/replays/long-game.kpreplay
"$build/kelpmoor-scores" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" --web "$site" >"$work/server.log" 2>&1 &
server_pid=$!
wait_for_port "$work/server.log" "$server_pid"
base="http://127.0.0.1:$port"
score=$("$build/kelpmoor-sim" --data "$build" --verify "$replay" | python3 -c 'import json,sys; print(json.load(sys.stdin)["score"])')
score_exchange "$base" BENCH "$score"
status=$(fetch -o /dev/null -w '%{http_code}' -H 'Content-Type: application/x-kelpmoor-replay' \
    --data-binary "@$replay" "$base/api/replays?p=$exchange_token")
[[ $status == 202 ]] || fail "upload answered $status"
for _ in $(seq 600); do grep -q ' verify replay 1 verified' "$work/server.log" && break; sleep 0.1; done
grep -q ' verify replay 1 verified' "$work/server.log" || fail "the long game was not verified"

echo "== browser (headless Chromium), $seconds s of play"
mkdir "$work/node"
cp "$here/bench/web/watch_bench.mjs" "$work/node/"
ln -s "$here/build/web-test-node/node_modules" "$work/node/node_modules"
node "$work/node/watch_bench.mjs" "$base/watch/1" "$seconds"

echo "== native (kelpmoor-raid --replay in Xvfb), $seconds s of play"
x_start_server
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
SDL_AUDIODRIVER=dummy "$build/kelpmoor-raid" --data "$build" --replay "$replay" >"$work/game.log" 2>&1 &
game_pid=$!
sleep 2
g0=$(cpu_ticks "$game_pid"); x0=$(cpu_ticks "$xvfb_pid"); t0=$(date +%s%N)
sleep "$seconds"
g1=$(cpu_ticks "$game_pid"); x1=$(cpu_ticks "$xvfb_pid"); t1=$(date +%s%N)
awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v hz="$hz" -v ns=$((t1 - t0)) 'BEGIN {
    s = ns / 1e9; printf "native game CPU: %.1f %% of a core; X server %.1f %%; together %.1f %%\n",
    100 * g / hz / s, 100 * x / hz / s, 100 * (g + x) / hz / s }'
