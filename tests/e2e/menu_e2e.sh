#!/usr/bin/env bash
# End to end in a real X server: the real game binary, real key presses and
# clicks, from the splash through the main menu into a game, out again with
# the exit question's Yes, and then Yes on the main menu to quit.
#
#   menu_e2e.sh GAME_BINARY SOURCE_DIR
#
# Needs Xvfb, xdotool and ImageMagick (scripts/install-deps.sh installs them);
# without them it reports itself skipped (exit 77).
set -euo pipefail

game=$1
source_dir=$2

source "$(dirname "$0")/xsession.sh"
x_require Xvfb xdotool import compare identify

work=$(mktemp -d)
game_pid=
trap x_finish EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

x_start_server

# The game keeps Config.cfg in its working directory. X libraries keep memory
# to the end on purpose, so a sanitizer build checks no leaks here.
cd "$work"
SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$game" >"$work/game.log" 2>&1 &
game_pid=$!

x_wait_window "$game_pid"
# No window manager: give the window the keyboard by hand.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

eval "$(xdotool getwindowgeometry --shell "$window")"
[[ $WIDTH == 794 && $HEIGHT == 600 ]] || fail "window is ${WIDTH}x${HEIGHT}, not 794x600"
win_x=$X
win_y=$Y

# Screenshot of the game's window area. Sane means: the right size, and
# drawn (a window the game never presents stays black).
shot() {
    local file=$work/$1.png
    import -window root -crop "${WIDTH}x${HEIGHT}+${win_x}+${win_y}" +repage "$file"
    local size mean
    size=$(identify -format '%wx%h' "$file")
    [[ $size == "${WIDTH}x${HEIGHT}" ]] || fail "$1: screenshot is $size"
    mean=$(identify -format '%[fx:int(mean*1000)]' "$file")
    ((mean > 20)) || fail "$1: the window is black"
    echo "$1: $(identify -format '%k' "$file") colours"
}

# Two screens must look different, unless the build stands flat boxes in for
# undrawn pictures (then every menu screen saturates to one colour).
differ() {
    if [[ $(identify -format '%k' "$work/$1.png") == 1 || $(identify -format '%k' "$work/$2.png") == 1 ]]; then
        echo "note: $1 and $2 not compared (placeholder art)"
        return
    fi
    local pixels
    pixels=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)
    pixels=${pixels%% *}
    [[ $pixels =~ ^[0-9.e+]+$ ]] || fail "cannot compare $1 and $2: $pixels"
    [[ $pixels != 0 ]] || fail "$1 and $2 look the same"
}

# Moves the pointer to a position in the window; the game clicks where the
# pointer last moved.
point() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.3
}

settle() { sleep "${1:-0.6}"; }

alive() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early: $(cat "$work/game.log")"; }

settle 0.5
shot splash

# A click leaves the splash; if its timer has already done so, a click on
# empty menu water does nothing.
point 100 100
xdotool click 1
settle
alive
shot menu
differ splash menu

# Enter starts a game; once its two-second level banner is gone, Escape
# asks whether to leave it.
xdotool key Return
settle 3
alive
shot game
xdotool key Escape
settle
alive
shot question

# Yes leaves the game: a score of nothing goes back to the main menu.
point 300 360
xdotool click 1
settle 1
alive
shot menu-again

# Escape on the main menu asks again; this time Yes ends the program.
xdotool key Escape
settle
alive
point 301 361
xdotool click 1

status=
for _ in $(seq 100); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        wait "$game_pid" && status=0 || status=$?
        break
    fi
    sleep 0.1
done
[[ -n $status ]] || fail "the game did not end after Yes"
game_pid=
[[ $status == 0 ]] || fail "the game exited with $status: $(cat "$work/game.log")"

# The settings file is written on every screen change that leaves the
# options, high-score or game-over screen, start-up included.
if [[ -f $work/Config.cfg ]]; then
    echo "Config.cfg written ($(wc -l <"$work/Config.cfg") lines)"
elif [[ -f $source_dir/scores/PendingScores.cpp ]]; then
    echo "note: Config.cfg not written; settings are not implemented yet"
else
    fail "Config.cfg was not written"
fi

echo "PASS: splash, main menu, game, exit question, quit"
