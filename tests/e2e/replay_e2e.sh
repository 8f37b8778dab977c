#!/usr/bin/env bash
# The real game records what a person plays, and plays it back: under Xvfb a
# game is played with xdotool to the game-over screen (through the exit
# question, with a score that makes the table); the replay it kept verifies
# headless with the sim and ends on that screen there too, and a second start with
# --replay plays it to the same final score (fast-forwarded with Right),
# writing nothing and leaving the settings file as it was.
# usage: replay_e2e.sh GAME SIM
set -uo pipefail
game=$1 sim=$2
tree=$(dirname "$sim")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/xsession.sh"
trap x_finish EXIT
x_require Xvfb xdotool python3
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

mkdir "$work/player"
rows=()
for _ in $(seq 10); do rows+=(ANONYMOUS 10); done
kp_write_config "$work/player/Config.cfg" false false false NL TESTER "${rows[@]}"
x_start_server

# A game, played by hand: Enter twice, full speed, up and down, firing.
(cd "$work/player" && exec "$game") >"$work/game.log" 2>&1 &
game_pid=$!
x_wait_window "$game_pid"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
alive() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early: $(tail -n 5 "$work/game.log")"; }
sleep 0.5
xdotool key Return
sleep 0.6
xdotool key Return
# A third, in case the window took the first before the game read keys: in
# the game itself Enter does nothing.
sleep 0.6
xdotool key Return
sleep 2.5
alive
xdotool keydown Right
for i in $(seq 16); do
    xdotool keydown Up
    sleep 0.5
    xdotool key ctrl keyup Up
    sleep 0.25
    xdotool keydown Down
    sleep 0.5
    xdotool key ctrl keyup Down
    sleep 0.25
    # One pause on the way, taken and left with P.
    ((i == 8)) && { xdotool key p; sleep 1; xdotool key p; }
    alive
done
xdotool keyup Right
# Escape and Yes end the game; a score over the table's 10 points ends it
# on the game-over screen, as losing the last submarine does.
xdotool key Escape
sleep 0.6
xdotool mousemove --window "$window" 300 360
sleep 0.3
xdotool click 1
sleep 1.5

kept=("$work"/player/Replays/kelpmoor-raid_*.kpreplay)
[[ -f ${kept[0]} ]] || fail "the game kept no replay: $(ls -la "$work/player" "$work/player/Replays" 2>&1)"
((${#kept[@]} == 1)) || fail "one game, ${#kept[@]} replays"
kill "$game_pid"
wait "$game_pid" 2>/dev/null
game_pid=
replay=${kept[0]}
echo "kept $(basename "$replay") ($(stat -c %s "$replay") bytes)"

# Headless, the replay ends exactly as the game did.
verdict=$("$sim" --data "$tree" --verify "$replay") || fail "the sim does not verify the replay: $verdict"
echo "sim: $verdict"
score=$(python3 -c 'import json,sys; v=json.loads(sys.argv[1]); assert v["match"]; print(v["score"])' "$verdict") ||
    fail "no match: $verdict"
# Played into the sim, the replay ends where the game did: game over.
mkdir "$work/sim"
screen=$(cd "$work/sim" && printf 'start\nreplay %s\ndump\n' "$replay" | "$sim" --data "$tree" |
    python3 -c 'import json,sys; print(json.loads(sys.stdin.read().splitlines()[-1])["Screen"])') ||
    fail "the sim cannot play the replay"
((score > 10)) || fail "the game made only $score points; the table needs more than 10"
[[ $screen == 8 ]] || fail "the replayed game ended on screen $screen, not the game-over screen"
name_score=${replay##*_score-}
[[ ${name_score%.kpreplay} == "$score" ]] || fail "the file is named for ${name_score%.kpreplay} points, the game made $score"

# Watched in the window: to the same score, nothing written.
before=$(md5sum "$work/player/Config.cfg")
(cd "$work/player" && exec "$game" --replay "$replay") >"$work/watch.log" 2>&1 &
game_pid=$!
x_wait_window "$game_pid" '^KelpmoorRaid - replay$'

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 1
import -window root "$work/watching.png" 2>/dev/null && cp "$work/watching.png" "${KP_E2E_ARTEFACTS:-$work}/replay-watching.png" 2>/dev/null
xdotool keydown Right
for _ in $(seq 600); do
    grep -q 'replay over' "$work/watch.log" && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
xdotool keyup Right
grep -q "replay over: $score points" "$work/watch.log" || fail "the replay did not reach $score points: $(cat "$work/watch.log")"
xdotool key Escape
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "the viewer did not end after its end card"
wait "$game_pid"
status=$?
game_pid=
((status == 0)) || fail "the viewer exited with $status: $(cat "$work/watch.log")"
[[ $(md5sum "$work/player/Config.cfg") == "$before" ]] || fail "watching changed Config.cfg"
kept_after=("$work"/player/Replays/*.kpreplay)
((${#kept_after[@]} == 1)) || fail "watching recorded a game"
echo "PASS: played, kept, verified and watched to $score points"
