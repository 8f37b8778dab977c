#!/usr/bin/env bash
# What the real game costs on a desktop, beside a peer: Debian's arcade
# shooter Chromium B.S.U. (package chromium-bsu), in the same Xvfb with the
# same kind of play (a direction held, fire every second). For each program
# and run: its CPU share and the X server's while it plays, its largest
# resident memory and how long its window took to appear; then the medians
# and the ratio of whole-system CPU (program plus X server), game to peer.
#
#   bench/desktop_bench.sh [GAME_BINARY] [SECONDS] [RUNS]
#
# GAME_BINARY defaults to build/play/kelpmoor-raid (`make build-play`, a
# Release build); SECONDS to 20; RUNS to 3 (game and peer alternate, so
# both see the same machine). Needs Xvfb and xdotool; without chromium-bsu
# only the game is measured. Extra environment (KP_RENDERER=accelerated,
# KP_REFRESH_RATE=..., SDL_AUDIODRIVER=...) passes through to the game; its
# sound goes to SDL's dummy device unless SDL_AUDIODRIVER says otherwise, so
# the mixer's work is counted. The peer runs without sound (-na): it has no
# dummy device, and a missing sound card must not end it.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$here/build/play/kelpmoor-raid}")
seconds=${2:-20}
runs=${3:-3}
[[ -x $game ]] || { echo "no game binary at $game (make build-play)"; exit 1; }
peer=$(command -v chromium-bsu || echo /usr/games/chromium-bsu)
[[ -x $peer ]] || peer=
source "$here/tests/e2e/xsession.sh"
x_require Xvfb xdotool

work=$(mktemp -d)
pid=
player_pid=
xev_pid=
cleanup() {
    [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null || true
    [[ -n $xev_pid ]] && kill "$xev_pid" 2>/dev/null || true
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    x_cleanup
    rm -rf "$work"
}
trap cleanup EXIT

x_start_server

clock_ticks=$(getconf CLK_TCK)
# utime + stime of a process (all its threads), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
share() { awk -v t="$1" -v hz="$clock_ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }

# measure NAME SEARCH COMMAND...: starts the program, times its window (found
# with `xdotool search --onlyvisible SEARCH`: "--name REGEX" or "--class NAME"),
# lets `play_NAME` play for SECONDS and appends "cpu xcpu rss_mb window_ms"
# to $work/NAME.
measure() {
    local name=$1 search
    read -r -a search <<<"$2"
    shift 2
    rm -f "$work/mapped"
    # The moment a window is mapped: xev on the root window reports it as
    # it happens; without xev, polling with xdotool is coarser.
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
    mkdir -p "$work/home-$name"
    cd "$work/home-$name"
    local start=$EPOCHREALTIME start_ms
    start_ms=$(now_ms)
    HOME=$work/home-$name "$@" >"$work/$name.log" 2>&1 &
    pid=$!
    local window=
    while [[ -z $window ]]; do
        # With xev watching, nothing is searched until the window is mapped:
        # a search started back to back with the next would take CPU from
        # the program starting up, and its time to window would be longer.
        if [[ -n $xev_pid && ! -s $work/mapped ]] && (($(now_ms) - start_ms < 2000)); then
            sleep 0.01
        else
            window=$(xdotool search --onlyvisible "${search[@]}" 2>/dev/null | head -n1 || true)
        fi
        kill -0 "$pid" 2>/dev/null || { echo "$name ended: $(cat "$work/$name.log")"; exit 1; }
        (($(now_ms) - start_ms < 10000)) || { echo "no $name window after 10 s"; exit 1; }
    done
    local window_ms=$(($(now_ms) - start_ms))
    for _ in $(seq 20); do
        [[ -s $work/mapped ]] && break
        sleep 0.05
    done
    [[ -s $work/mapped ]] && window_ms=$(awk -v a="$start" -v b="$(cat "$work/mapped")" 'BEGIN { printf "%d", (b - a) * 1000 }')
    [[ -n $xev_pid ]] && kill "$xev_pid" 2>/dev/null || true
    xev_pid=
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    "play_$name"
    local before xbefore after xafter rss_kb
    before=$(cpu_ticks "$pid")
    xbefore=$(cpu_ticks "$xvfb_pid")
    sleep "$seconds"
    kill -0 "$pid" 2>/dev/null || { echo "$name ended during the run: $(cat "$work/$name.log")"; exit 1; }
    after=$(cpu_ticks "$pid")
    xafter=$(cpu_ticks "$xvfb_pid")
    rss_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
    player_pid=
    xdotool keyup Right keyup Left 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    cd "$work"
    echo "$(share $((after - before))) $(share $((xafter - xbefore))) $((rss_kb / 1024)) $window_ms" >>"$work/$name"
}

# The game: splash, main menu, a game; then full speed ahead, firing every
# second. Enter every few seconds starts a new game should the last one
# have ended.
play_game() {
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
    player_pid=$!
}

# The peer: Enter starts a game from its menu; then the ship sweeps from
# side to side, firing every second. (Enter in play would blow the ship up.)
play_peer() {
    sleep 1
    xdotool key Return
    sleep 2.5
    (
        while :; do
            for side in Right Left; do
                xdotool keydown $side
                for _ in 1 2 3 4 5; do
                    sleep 1
                    xdotool key space
                done
                xdotool keyup $side
            done
        done
    ) &
    player_pid=$!
}

for ((run = 1; run <= runs; run++)); do
    SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} measure game "--name ^KelpmoorRaid$" "$game"
    [[ -n $peer ]] && measure peer "--class chromium-bsu" "$peer" -w -v 2 -na
done

# median FILE COLUMN
median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {
    local name=$1 label=$2
    echo "$label ($runs runs of ${seconds} s; median, then each run):"
    echo "  CPU:            $(median "$work/$name" 1) % of one core   ($(awk '{ printf "%s ", $1 }' "$work/$name"))"
    echo "  Xvfb CPU:       $(median "$work/$name" 2) % of one core   ($(awk '{ printf "%s ", $2 }' "$work/$name"))"
    echo "  max RSS:        $(median "$work/$name" 3) MB   ($(awk '{ printf "%s ", $3 }' "$work/$name"))"
    echo "  time to window: $(median "$work/$name" 4) ms   ($(awk '{ printf "%s ", $4 }' "$work/$name"))"
}
report game "game $(basename "$game")"
if [[ -n $peer ]]; then
    report peer "peer Chromium B.S.U."
    # Whole-system CPU of each run (program plus X server), and the ratio.
    paste -d' ' "$work/game" "$work/peer" | awk '{ printf "%.3f\n", ($1 + $2) / ($5 + $6) }' >"$work/ratio"
    echo "whole-system CPU, game / peer: median $(median "$work/ratio" 1)   ($(tr '\n' ' ' <"$work/ratio"))"
else
    echo "peer: chromium-bsu is not installed (scripts/install-deps.sh installs it); game figures only"
fi
