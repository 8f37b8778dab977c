#!/usr/bin/env bash
# The game on a Wayland desktop without X, as a new user would start it
# there: wlroots' kiosk compositor cage on its headless backend, with
# SDL_VIDEODRIVER=wayland. SDL has no window surface of its own on Wayland,
# so the game must find another way to present; its window must come up and
# show the main menu, which a grim screenshot of the compositor's output
# proves against the sim's own picture of the menu.
#
#   wayland_e2e.sh GAME_BINARY SIM_BINARY
#
# Needs cage, grim and ImageMagick (scripts/install-deps.sh installs them);
# without them it reports itself skipped (exit 77). cage refuses to run as
# root, so as root the compositor and the game run as the user nobody.
set -euo pipefail

game=$(realpath "$1")
sim=$(realpath "$2")
fail() {
    echo "FAIL: $*"
    exit 1
}
for tool in cage grim compare convert identify; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap '[[ -n ${KP_E2E_KEEP:-} ]] && echo "kept $work" || rm -rf "$work"' EXIT
chmod 755 "$work"

# The game finds Data/ and Music/ beside its executable; a copy the other
# user can read, in a folder it can write Config.cfg to.
mkdir -p "$work/game" "$work/xdg"
cp "$game" "$work/game/kelpmoor-raid"
cp -r "$(dirname "$game")/Data" "$work/game/"
[[ -d $(dirname "$game")/Music ]] && cp -r "$(dirname "$game")/Music" "$work/game/"
cat >"$work/game/inside.sh" <<'INSIDE'
#!/bin/sh
# Run by cage as its one application: the game, a screenshot a second
# from when the splash may have given way to the main menu, and the end
# (cage ends with it).
cd "$(dirname "$0")"
SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ./kelpmoor-raid >game.log 2>&1 &
pid=$!
sleep 4
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    kill -0 $pid 2>/dev/null || break
    grim shot-$i.png
    sleep 1
done
kill $pid 2>/dev/null
wait $pid
INSIDE
chmod 755 "$work/game/inside.sh"

as_user=()
if [[ $(id -u) == 0 ]]; then
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
    chown -R nobody "$work/game" "$work/xdg"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 700 "$work/xdg"
# No X anywhere. cage insists on an Xwayland binary even though it would
# start one only for the first X client, and none comes; where Xwayland is
# not installed, anything executable stands in.
xwayland=$(command -v Xwayland || command -v false)
timeout 60 "${as_user[@]}" env -u DISPLAY HOME="$work/game" XDG_RUNTIME_DIR="$work/xdg" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_XWAYLAND="$xwayland" cage -- "$work/game/inside.sh" \
    >"$work/cage.log" 2>&1 || true

log=$(cat "$work/game/game.log" 2>/dev/null || true)
[[ $log != *"cannot draw into the window"* ]] || fail "the game could not present: $log"
ls "$work"/game/shot-*.png >/dev/null 2>&1 || fail "no screenshot; the game said: $log; cage said: $(tail -n 5 "$work/cage.log")"

# The sim's pictures of the main menu, in the first window's size and in
# the size full screen gives it (cage fills its output with the window,
# which the game takes as maximizing it); the game's window is cut out of
# the output (the game keeps its aspect with black borders) and brought to
# the same size. What is left between the two is the blur of scaling.
(cd "$work" && printf 'start\nkey escape\ntick 40\nshot sim-menu.png\n' | "$sim" --data "$(dirname "$game")" &&
    printf 'start\nmaximize\nkey escape\ntick 40\nshot sim-menu-wide.png\n' | "$sim" --data "$(dirname "$game")") ||
    fail "the sim could not draw the menu"
rmse() {
    (compare -metric RMSE "$1" "$2" null: 2>&1 || true) | sed -E 's/.*\(([0-9.e-]+)\).*/\1/'
}
for shot in "$work"/game/shot-*.png; do
    best=1
    for reference in "$work/sim-menu.png" "$work/sim-menu-wide.png"; do
        convert "$shot" -fuzz 2% -trim +repage -resize "$(identify -format '%wx%h' "$reference")!" "$work/window.png"
        best=$(awk -v a="$best" -v b="$(rmse "$work/window.png" "$reference")" 'BEGIN { print (b < a) ? b : a }')
    done
    echo "$(basename "$shot"): the window against the sim's menu: RMSE $best"
    if awk -v d="$best" 'BEGIN { exit !(d < 0.06) }'; then
        echo "PASS: the main menu shows on Wayland"
        exit 0
    fi
done
cp "$shot" "${TMPDIR:-/tmp}/wayland_e2e-last.png" 2>/dev/null || true
fail "the window never showed the main menu (last screenshot kept as ${TMPDIR:-/tmp}/wayland_e2e-last.png); cage said: $(grep -v plugin "$work/cage.log" | tail -n 5)"
