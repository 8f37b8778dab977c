#!/usr/bin/env bash
# End to end: the real game under Xvfb, pointed with --score-host at a real
# kelpmoor-scores started here, plays a game, ticks the send box and sends its
# score; the row must then be in /api/scores and on the table page, which
# headless Chromium loads (its DOM must hold the row). Screenshots of the
# page (phone and desktop width) and of the game stay in ARTEFACT_DIR.
#
#   game_e2e.sh GAME_BINARY SERVER_BINARY ARTEFACT_DIR
#
# Needs Xvfb, xdotool, ImageMagick's import, curl and chromium
# (scripts/install-deps.sh installs them); without them it is skipped (77).
set -euo pipefail

game=$(realpath "$1")
server=$(realpath "$2")
artefacts=$(realpath -m "$3")
sim=$(realpath "$4")

source "$(dirname "$0")/../e2e/xsession.sh"
source "$(dirname "$0")/service.sh"
x_require Xvfb xdotool import curl chromium python3
mkdir -p "$artefacts"

work=$(mktemp -d)
game_pid=
server_pid=
cleanup() {
    [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null || true
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    x_cleanup
    wait 2>/dev/null || true
    if [[ -n ${KP_E2E_KEEP:-} ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do [[ -f $log ]] && { echo "--- $log"; tail -n 20 "$log"; }; done
    exit 1
}

# The service, on a free loopback port.
# One verifier, found beside the service with the game's data; the
# sanitizers' shadow memory needs an unlimited address space.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" \
    --verify-memory-mb 0 >"$work/server.log" 2>&1 &
server_pid=$!
wait_for_port "$work/server.log" "$server_pid"
base="http://127.0.0.1:$port"

# A returning player: the name and country are remembered, so Enter on the
# game-over screen confirms them; every row of the table holds 10, so any
# score the game makes enters it. Windowed, quiet.
mkdir "$work/game"
rows=()
for _ in $(seq 10); do rows+=(ANONYMOUS 10); done
kp_write_config "$work/game/Config.cfg" false false false NL TESTER "${rows[@]}"

x_start_server

cd "$work/game"
SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$game" --score-host "127.0.0.1:$port" \
    >"$work/game.log" 2>&1 &
game_pid=$!
x_wait_window "$game_pid"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"

alive() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"; }
point() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.3
}
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$artefacts/$1.png"; }

# Splash, main menu, Enter starts a game.
sleep 0.5
point 100 100
xdotool click 1
sleep 0.6
xdotool key Return
sleep 2.5
alive

# Full speed ahead, weaving up and down through the pickups and firing:
# with the pilot's seeds this scores well over 100 (so the name panel
# opens) in 45 seconds of play, through the bonuses of two levels, the
# pickups and the boss. Should all submarines be lost first, the game-over
# screen comes by itself, and the steps below do the same there.
xdotool keydown Right
for _ in $(seq 30); do
    xdotool keydown Up
    sleep 0.5
    xdotool key ctrl keyup Up
    sleep 0.25
    xdotool keydown Down
    sleep 0.5
    xdotool key ctrl keyup Down
    sleep 0.25
    alive
done
xdotool keyup Right
shot game-playing

# Escape and Yes end the game; the score makes the table, so the game-over
# screen comes, and after its five seconds the send box can be ticked.
xdotool key Escape
sleep 0.6
point 300 360
xdotool click 1
sleep 6
alive
point 240 394
xdotool click 1
sleep 0.5
shot game-over-send-ticked
xdotool key Return

sent=
for _ in $(seq 100); do
    grep -q ' submission 200 ' "$work/server.log" && { sent=1; break; }
    sleep 0.1
done
[[ -n $sent ]] || fail "the game's submission was not stored (server log: $(grep -E 'availability|submission' "$work/server.log" | tail -n 3))"
grep -q ' availability 200 ' "$work/server.log" || fail "the game did not ask for a token first"
sleep 0.5
alive
shot game-high-scores

# The row, in the JSON.
# The game uploads its replay after the accepted submission; the row shows
# once a verifier has re-run the game to the same score and bound it to the
# challenge the game took as it started, its end reported as it ended.
verified=
for _ in $(seq 600); do
    grep -q ' verify replay [0-9]* verified and bound ' "$work/server.log" && { verified=1; break; }
    grep -q ' verify replay [0-9]* refused ' "$work/server.log" && fail "the game's replay was refused: $(grep ' refused ' "$work/server.log")"
    grep -q ' verify replay [0-9]* verified [0-9]*ms: ' "$work/server.log" &&
        fail "the game's replay was verified but not bound: $(grep ' verify replay ' "$work/server.log")"
    sleep 0.1
done
grep -q ' challenge 200 ' "$work/server.log" || fail "the game did not ask for a challenge as it started"
grep -q ' game-end 202 ' "$work/server.log" || fail "the game did not report its end"
grep -q ' upload 202 ' "$work/server.log" || fail "the game did not upload its replay: $(grep -i replay "$work/game.log" | tail -n 3)"
[[ -n $verified ]] || fail "the game's replay was not verified within a minute"
grep -q 'replay sent for verification' "$work/game.log" || fail "the game did not say it sent its replay"

json=$(curl -sf "$base/api/scores") || fail "no answer from /api/scores"
echo "$json" >"$artefacts/scores.json"
read -r score level replay < <(python3 -c '
import json, sys
rows = [r for r in json.load(sys.stdin)["scores"] if r["name"] == "TESTER" and r["country"] == "NL" and r["verified"] and r["bound"]]
print(*(rows[0]["score"], rows[0]["level"], rows[0]["replay"]) if len(rows) == 1 else ("", "", ""))' <<<"$json")
[[ -n $score ]] || fail "the verified row is not in /api/scores: $json"
((score > 10)) || fail "the stored score $score does not beat the table's 10"
echo "the game sent TESTER, NL, $score (level $level), verified and bound; its replay is $replay"

chrome() {
    local profile
    profile=$(mktemp -d "$work/chromium.XXXXXX")
    timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \
        --user-data-dir="$profile" "$@" 2>>"$work/chromium.log"
}
page="$base/cgi/version.pl?prg=KelpmoorRaid&show&type=0"  # the game's own link
chrome --dump-dom "$page" >"$work/dom.html" || fail "chromium could not load the table page"
grep -q "<td class=\"name\">TESTER</td><td class=\"score\">$score</td><td class=\"country\">NL</td>" "$work/dom.html" ||
    fail "the page's DOM lacks the row: $(head -c 2000 "$work/dom.html")"
cp "$work/dom.html" "$artefacts/scores-page-dom.html"
grep -q "href=\"$replay\"" "$work/dom.html" || fail "the page does not link the row's replay $replay"

# Chromium downloads the replay the page links (to the profile's downloads
# folder, as a browser does with an attachment); the sim re-runs it.
downloads="$work/downloads"
mkdir -p "$downloads"
HOME="$work" XDG_DOWNLOAD_DIR="$downloads" chrome --headless=new "$base$replay" >/dev/null || true
file=$(find "$work" -name '*.kpreplay' -newer "$work/dom.html" | head -n1)
if [[ -z $file ]]; then
    # Headless Chromium without a downloads folder: the same request by curl.
    file="$downloads/replay.kpreplay"
    curl -sfo "$file" "$base$replay" || fail "cannot download $replay"
    echo "chromium kept no download; fetched $replay with curl"
fi
verdict=$("$sim" --data "$(dirname "$game")" --verify "$file") || fail "the downloaded replay does not verify: $verdict"
[[ $verdict == *"\"score\":$score,"* ]] || fail "the downloaded replay ends at another score: $verdict"
echo "the downloaded replay ($(basename "$file")) re-runs to $score points"
chrome --screenshot="$artefacts/scores-page-phone.png" --window-size=390,844 --hide-scrollbars "$page" >/dev/null ||
    fail "no phone screenshot"
chrome --screenshot="$artefacts/scores-page-desktop.png" --window-size=1280,800 "$page" >/dev/null ||
    fail "no desktop screenshot"
for s in phone desktop; do [[ -s $artefacts/scores-page-$s.png ]] || fail "the $s screenshot is empty"; done

# The service stops cleanly.
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[[ $status == 0 ]] || fail "the service exited with $status on SIGTERM"
echo "PASS: the game sent its score and its replay, the service verified it, the table shows it and its replay re-runs (screenshots in $artefacts)"
