#!/usr/bin/env bash
# How many games one core verifies: kelpmoor-scores on SQLite with one
# verifier, the whole service pinned to one processor, takes COUNT
# submissions of the committed long game, each with its replay, and re-runs
# every one in its own sandboxed kelpmoor-verify process (process start
# included). Loopback only, bounded in count and time.
#
#   verify_bench.sh BUILD_DIR [COUNT]     use a Release build; COUNT defaults to 60
#
# Goal: at least 200 verified ten-minute games a minute per core. The longest
# game our pilot plays lasts 7.6 minutes, so the rate for ten-minute games
# is scaled from it as if every part of a verification (process start
# included) grew with the game's length: a figure that errs low.
set -euo pipefail
source "$(dirname "$0")/../../tests/server/service.sh"

build=$(realpath "$1")
count=${2:-60}
replay=$(realpath "$(dirname "$0")/../replays/long-game.kpreplay")
server=$build/kelpmoor-scores
load=$build/kelpmoor-scores-load
[[ -x $server && -x $load && -x $build/kelpmoor-verify ]] ||
    { echo "error: build kelpmoor-scores, kelpmoor-scores-load and kelpmoor-verify in $build first"; exit 2; }

work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 20 "$work/server.log"; exit 1; }

verdict=$("$build/kelpmoor-verify" --data "$build" <"$replay")
score=$(sed -n 's/.*"score":\([0-9]*\).*/\1/p' <<<"$verdict")
ticks=$(sed -n 's/.*"ticks":\([0-9]*\).*/\1/p' <<<"$verdict")
[[ $verdict == *'"match":true'* ]] || fail "the committed replay does not verify here: $verdict"
echo "replay: $(stat -c %s "$replay") bytes, $((ticks / 6000)) min $((ticks / 100 % 60)) s of play, $score points"

taskset -c 0 "$server" --listen 127.0.0.1:0 --admin-listen off --db "sqlite:$work/scores.db" --rate-limit 0 \
    --queue-per-address 0 \
    --verifiers 1 --queue-limit $((count + 10)) >"$work/server.log" 2>&1 &
pid=$!
wait_for_port "$work/server.log" "$pid"

start=$(date +%s.%N)
"$load" --port "$port" --connections 4 --count "$count" --seconds 60 --replay "$replay" --score "$score" >"$work/load.json" ||
    fail "the uploads failed: $(cat "$work/load.json")"
deadline=$((SECONDS + 600))
while (( $(grep -c ' verified ' "$work/server.log" || true) + $(grep -c ' refused ' "$work/server.log" || true) < count )); do
    (( SECONDS < deadline )) || fail "not all $count games were verified within 10 minutes"
    sleep 0.2
done
end=$(date +%s.%N)
verified=$(grep -c ' verified ' "$work/server.log" || true)
[[ $verified == "$count" ]] || fail "$verified of $count verified: $(grep ' refused ' "$work/server.log" | head -3)"
ms=$(grep ' verified ' "$work/server.log" | sed -n 's/.* verified \([0-9]*\)ms.*/\1/p' | sort -n)
p50=$(sed -n "$(( (count + 1) / 2 ))p" <<<"$ms")
max=$(tail -n1 <<<"$ms")
rate=$(awk -v n="$count" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", n * 60 / (b - a) }')
ten=$(awk -v r="$rate" -v t="$ticks" 'BEGIN { printf "%.1f", r * t / 60000 }')
echo "verified $count games on one core: $rate games a minute (one verifier process each: median ${p50} ms, slowest ${max} ms)"
echo "ten-minute games: $ten a minute per core (scaled by length)"
awk -v r="$ten" 'BEGIN { exit !(r >= 200) }' || fail "below the goal of 200 ten-minute games a minute per core"
echo "PASS: at least 200 verified ten-minute games a minute per core"
