#!/usr/bin/env bash
# The installed game, as a player starts it from the desktop menu: installed
# into a staging prefix, started with the desktop entry's command under a
# scratch HOME in a real X server. It must find its data from bin/, keep
# Config.cfg in the per-user folder and nowhere else, and show the splash.
#
#   installed_game.sh RELEASE_TREE
#
# Needs Xvfb, xdotool and ImageMagick (scripts/install-deps.sh installs them);
# without them it reports itself skipped (exit 77).
set -euo pipefail

tree=$1

source "$(dirname "$0")/../e2e/xsession.sh"
x_require Xvfb xdotool import identify

work=$(mktemp -d)
game_pid=
trap x_finish EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

prefix=$work/prefix
cmake --install "$tree" --prefix "$prefix" >"$work/install.log" || fail "install: $(cat "$work/install.log")"
game=$prefix/bin/kelpmoor-raid
for f in "$game" "$prefix/share/kelpmoor-raid/Data/GraphicsMenu.dxg" "$prefix/share/kelpmoor-raid/Music/1.xm" \
    "$prefix/share/applications/kelpmoor-raid.desktop" "$prefix/share/man/man6/kelpmoor-raid.6.gz"; do
    [[ -e $f ]] || fail "not installed: ${f#"$prefix"/}"
done
# Nothing of the build folder may be beside the installed executable.
[[ ! -e $prefix/bin/Data ]] || fail "Data/ was installed beside the executable"

# The command line, on the installed executable.
version=$("$game" --version)
[[ $version =~ ^kelpmoor-raid\ [0-9] ]] || fail "--version says: $version"
[[ $("$game" --help) == *--user-dir* ]] || fail "--help does not name --user-dir"
status=0
"$game" --no-such-option >"$work/bad.log" 2>&1 || status=$?
[[ $status == 2 ]] || fail "an unknown option exited with $status, not 2"
grep -q 'unknown option --no-such-option' "$work/bad.log" || fail "unclear message: $(cat "$work/bad.log")"

# The desktop entry's command, with $HOME scratch and XDG_DATA_HOME unset,
# started from a folder of its own that must stay empty.
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/kelpmoor-raid.desktop")
# Started from the menu there is no file: its field code goes, as a desktop drops it.
[[ $exec_line == *" %f" ]] || fail "the desktop entry takes no replay file: $exec_line"
exec_line=${exec_line% %f}
read -r -a command <<<"$exec_line"

# A replay file is a type of its own that opens with the game.
grep -qx 'MimeType=application/x-kelpmoor-replay;' "$prefix/share/applications/kelpmoor-raid.desktop" ||
    fail "the desktop entry does not open replays"
if command -v update-mime-database >/dev/null; then
    update-mime-database "$prefix/share/mime" || fail "update-mime-database"
    grep -q '\*\.kpreplay' "$prefix/share/mime/globs2" || fail "the replay type has no *.kpreplay glob"
    grep -q 'KPREPLAY' <(strings "$prefix/share/mime/mime.cache") || fail "the replay type has no magic"
fi
[[ ${command[0]} == kelpmoor-raid ]] || fail "the desktop entry runs ${command[0]}"
home=$work/home
start_dir=$work/start
mkdir -p "$home" "$start_dir"

x_start_server

(
    cd "$start_dir"
    exec env -u XDG_DATA_HOME HOME="$home" PATH="$prefix/bin:$PATH" SDL_AUDIODRIVER=dummy "${command[@]}"
) >"$work/game.log" 2>&1 &
game_pid=$!

x_wait_window "$game_pid"
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the game ended early: $(cat "$work/game.log")"

# The splash is drawn from the installed pictures: many colours, not a
# blank or a flat placeholder.
import -window root "$work/splash.png"
colours=$(identify -format '%k' "$work/splash.png")
echo "splash: $colours colours"
((colours > 64)) || fail "the screen shows only $colours colours"

# The window carries the game's icon.
if command -v xprop >/dev/null; then
    icon=$(xprop -id "$window" _NET_WM_ICON)
    [[ $icon == *"Icon (64 x 64)"* ]] || fail "the window has no 64x64 icon: ${icon:0:200}"
fi

kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=

config=$home/.local/share/kelpmoor-raid/Config.cfg
[[ -f $config ]] || fail "no Config.cfg in the per-user folder"
mapfile -t written < <(find "$work" -name 'Config.cfg*' | sort)
[[ ${#written[@]} == 1 && ${written[0]} == "$config" ]] || fail "settings files written: ${written[*]}"
[[ -z $(ls -A "$start_dir") ]] || fail "the start folder is not empty: $(ls -A "$start_dir")"

echo "PASS: installed game found its data, kept Config.cfg in ${config#"$work"/} and showed the splash"
