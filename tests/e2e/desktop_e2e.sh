#!/usr/bin/env bash
# The real game on a desktop: Xvfb at 1280x1024 with the openbox window
# manager. Full screen saved in Config.cfg comes back at start, letterboxed;
# Alt+Enter goes to a 794x600 window and back; maximizing the window switches
# to full screen; and in full screen a click where Start Game is drawn starts
# a game, so pointer positions go through the letterbox correctly.
#
#   desktop_e2e.sh GAME_BINARY
#
# Needs Xvfb, openbox, wmctrl, xdotool and ImageMagick
# (scripts/install-deps.sh installs them); without them it reports itself
# skipped (exit 77).
set -euo pipefail

game=$1

source "$(dirname "$0")/xsession.sh"
x_require Xvfb openbox wmctrl xdotool import identify compare python3

screen_w=1280
screen_h=1024
work=$(mktemp -d)
game_pid=
trap x_finish EXIT

fail() {
    echo "FAIL: $*"
    [[ -f $work/game.log ]] && sed 's/^/  game: /' "$work/game.log" | tail -n 20
    exit 1
}

x_start_server "${screen_w}x${screen_h}"
x_start_openbox

# Config.cfg in the game's own base-32 text: full screen, music and sound on.
cd "$work"
kp_write_config Config.cfg true true true

# X libraries keep memory to the end on purpose, so a sanitizer build checks
# no leaks here.
SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$game" >"$work/game.log" 2>&1 &
game_pid=$!

alive() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"; }

x_wait_window "$game_pid"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true

# Waits until the window has the given size (the window manager answers in
# its own time), then checks it.
expect_size() {
    local want_w=$1 want_h=$2 what=$3
    for _ in $(seq 50); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [[ $WIDTH == "$want_w" && $HEIGHT == "$want_h" ]] && break
        sleep 0.1
    done
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [[ $WIDTH == "$want_w" && $HEIGHT == "$want_h" ]] || fail "$what: window is ${WIDTH}x${HEIGHT}, not ${want_w}x${want_h}"
    echo "$what: ${WIDTH}x${HEIGHT} at $X,$Y"
}

# Mean brightness (0..1000) of a screen rectangle WxH+X+Y.
brightness() {
    import -window root -crop "$1" +repage "$work/part.png"
    identify -format '%[fx:int(mean*1000)]' "$work/part.png"
}

key() {
    alive
    xdotool key --clearmodifiers "$@"
    sleep 0.8
}

expect_size "$screen_w" "$screen_h" "start with full screen saved"
sleep 1
# The 800x600 picture scaled to 1280x960 leaves 32 black rows above and below.
top=$(brightness "${screen_w}x30+0+0")
middle=$(brightness "${screen_w}x900+0+62")
((top < 5)) || fail "no black border above the picture (brightness $top)"
((middle > 20)) || fail "the picture is black (brightness $middle)"
echo "letterbox: border $top, picture $middle"

# A click leaves the splash for the main menu (if its timer has not already
# done so, a click on empty water there does nothing).
xdotool mousemove $((100 * 16 / 10)) $((32 + 100 * 16 / 10)) click 1
sleep 0.8
key alt+Return
expect_size 794 600 "Alt+Enter back to the window"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Centred as the window was first placed (243,212), give or take the
# window manager's frame.
((X > 213 && X < 273 && Y > 182 && Y < 272)) || fail "the window is not centred: $X,$Y"
key alt+Return
expect_size "$screen_w" "$screen_h" "Alt+Enter forward again"
key alt+Return
expect_size 794 600 "and back"

wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
expect_size "$screen_w" "$screen_h" "maximize switches to full screen"
sleep 0.5

# Start Game is drawn at 514..770 x 118..172 of the 800x600 surface; in full
# screen the surface is 1.6 times larger, 32 rows down.
import -window root "$work/menu.png"
xdotool mousemove $((642 * 16 / 10)) $((32 + 145 * 16 / 10))
sleep 0.4
xdotool click 1
sleep 3
alive
import -window root "$work/game.png"
changed=$(compare -metric AE -fuzz 10% "$work/menu.png" "$work/game.png" null: 2>&1 || true)
changed=${changed%% *}
[[ $changed =~ ^[0-9.e+]+$ ]] || fail "cannot compare the menu and the game: $changed"
(($(printf '%.0f' "$changed") > screen_w * screen_h / 4)) || fail "the screen hardly changed after the click on Start Game ($changed pixels)"
# In a game, Escape asks whether to leave it and Yes goes back to the main
# menu; on the main menu the same Yes would end the program.
key Escape
xdotool mousemove $((300 * 16 / 10)) $((32 + 360 * 16 / 10))
sleep 0.4
xdotool click 1
sleep 1.5
kill -0 "$game_pid" 2>/dev/null || fail "the click on Start Game did not start a game (Yes ended the program)"
echo "a click through the letterbox started a game ($changed pixels changed)"

echo "PASS: full screen at start, Alt+Enter both ways, maximize, letterboxed click"
