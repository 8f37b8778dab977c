#!/usr/bin/env bash
# What the real game costs on a desktop: under Xvfb, starts the game, plays
# one game at full speed for N seconds (xdotool holds the accelerator and
# fires), and prints the CPU share of the game and of the X server, the
# game's largest resident memory and how long its window took to appear.
#
#   bench/desktop_bench.sh [GAME_BINARY] [SECONDS]
#
# GAME_BINARY defaults to build/play/kelpmoor-raid (`make build-play`, a
# Release build); SECONDS to 30. Needs Xvfb and xdotool. Extra environment
# (KP_RENDERER=accelerated, SDL_AUDIODRIVER=...) passes through to the game;
# sound goes to SDL's dummy device unless SDL_AUDIODRIVER says otherwise, so
# the mixer's work is counted.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$here/build/play/kelpmoor-raid}")
seconds=${2:-30}
[[ -x $game ]] || { echo "no game binary at $game (make build-play)"; exit 1; }
source "$here/tests/e2e/xsession.sh"
x_require Xvfb xdotool

work=$(mktemp -d)
game_pid=
holder_pid=
cleanup() {
    [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null || true
    [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null || true
    x_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

x_start_server

clock_ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The moment the window is mapped: xev on the root window reports it as it
# happens (the first window mapped on this fresh server is the game's);
# without xev, polling with xdotool is coarser.
xev_pid=
if command -v xev >/dev/null && command -v stdbuf >/dev/null; then
    (
        stdbuf -oL xev -root -event substructure 2>/dev/null | while read -r line; do
            if [[ $line == MapNotify* ]]; then
                echo "$EPOCHREALTIME" >"$work/mapped"
                break
            fi
        done
    ) &
    xev_pid=$!
    sleep 0.5
fi

cd "$work"
start=$EPOCHREALTIME
start_ms=$(now_ms)
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$game" >"$work/game.log" 2>&1 &
game_pid=$!
window=
while [[ -z $window ]]; do
    window=$(xdotool search --onlyvisible --name '^KelpmoorRaid$' 2>/dev/null | head -n1 || true)
    kill -0 "$game_pid" 2>/dev/null || { echo "the game ended: $(cat "$work/game.log")"; exit 1; }
    (($(now_ms) - start_ms < 10000)) || { echo "no window after 10 s"; exit 1; }
done
window_ms=$(($(now_ms) - start_ms))
how="xdotool polling"
for _ in $(seq 20); do
    [[ -s $work/mapped ]] && break
    sleep 0.05
done
if [[ -s $work/mapped ]]; then
    window_ms=$(awk -v a="$start" -v b="$(cat "$work/mapped")" 'BEGIN { printf "%d", (b - a) * 1000 }')
    how="MapNotify"
fi
[[ -n $xev_pid ]] && kill "$xev_pid" 2>/dev/null || true
xdotool windowfocus --sync "$window" 2>/dev/null || true

# Splash, main menu, a game; then full speed ahead, firing now and then.
# Enter every few seconds starts a new game should the last one have ended.
sleep 0.5
xdotool key Return
sleep 0.5
xdotool key Return
sleep 2.5
(
    while :; do
        xdotool keydown Right
        for _ in 1 2 3 4 5; do
            sleep 1
            xdotool key ctrl
        done
        xdotool keyup Right key Return
    done
) &
holder_pid=$!

game_before=$(cpu_ticks "$game_pid")
xvfb_before=$(cpu_ticks "$xvfb_pid")
sleep "$seconds"
kill -0 "$game_pid" 2>/dev/null || { echo "the game ended during the run: $(cat "$work/game.log")"; exit 1; }
game_after=$(cpu_ticks "$game_pid")
xvfb_after=$(cpu_ticks "$xvfb_pid")
max_rss_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status")
gl=no
grep -qE 'libGL|swrast|llvmpipe|libLLVM' "/proc/$game_pid/maps" && gl=yes

share() { awk -v t="$1" -v hz="$clock_ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }
echo "run:            ${seconds} s of a game at full speed ($(basename "$game"))"
echo "game CPU:       $(share $((game_after - game_before))) % of one core"
echo "Xvfb CPU:       $(share $((xvfb_after - xvfb_before))) % of one core"
echo "game max RSS:   $((max_rss_kb / 1024)) MB"
echo "time to window: ${window_ms} ms ($how)"
echo "GL loaded:      $gl"
