#!/usr/bin/env bash
# The time from a key to the picture that shows it, in the desktop game (in
# Xvfb, keys from xdotool, times from SDL's event stamps) and on the play
# page in headless Chromium (keys from the browser's input, times from the
# event's stamp to the picture handed to the canvas). Both count to the
# first picture made after the game took the key; the screen's own refresh
# comes after either.
#
#   bench/web/latency_bench.sh [BUILD_DIR] [KEYS]
#
# BUILD_DIR (default build/bench, `make bench`) holds kelpmoor-raid and
# kelpmoor-scores; the browser build is build/web (`make web`).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$here/build/bench}")
keys=${2:-40}
source "$here/tests/server/service.sh"
source "$here/tests/e2e/xsession.sh"
x_require Xvfb xdotool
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
fail() { echo "FAIL: $*"; exit 1; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "median %.1f ms, best %.1f, worst %.1f (%d keys)\n", v[int((NR + 1) / 2)], v[1], v[NR], NR }'; }

echo "== desktop (kelpmoor-raid in Xvfb)"
x_start_server
mkdir "$work/game"
(cd "$work/game" && KP_KEY_LATENCY=1 SDL_AUDIODRIVER=dummy exec "$build/kelpmoor-raid" --data "$build") >"$work/game.log" 2>&1 &
game_pid=$!
x_wait_window "$game_pid"
sleep 1
# Keys the menus take without leaving them: the pointer's arrows.
for _ in $(seq "$keys"); do
    xdotool key --window "$window" Down
    sleep 0.15
done
sed -n 's/.*key-to-picture \([0-9]*\) ms.*/\1/p' "$work/game.log" | median

echo "== browser (the play page in headless Chromium)"
"$build/kelpmoor-scores" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" --web "$here/build/web" >"$work/server.log" 2>&1 &
server_pid=$!
wait_for_port "$work/server.log" "$server_pid"
mkdir "$work/node"
cat >"$work/node/latency.mjs" <<'JS'
import puppeteer from "puppeteer-core";
const [url, keys] = process.argv.slice(2);
const browser = await puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--mute-audio"], defaultViewport: {width: 1100, height: 1000}});
const page = await browser.newPage();
await page.goto(url, {waitUntil: "load"});
await page.waitForFunction(() => window.kelpmoorState && window.kelpmoorState() !== null);
await new Promise(r => setTimeout(r, 1500));
await page.focus("#canvas");
for (let i = 0; i < Number(keys); i++) {
  await page.keyboard.press("ArrowDown");
  await new Promise(r => setTimeout(r, 150));
}
const shown = await page.evaluate(() => window.Module.kpLatencies || []);
console.log(shown.map(v => v.toFixed(1)).join("\n"));
await browser.close();
JS
ln -s "$here/build/web-test-node/node_modules" "$work/node/node_modules"
node "$work/node/latency.mjs" "http://127.0.0.1:$port/play/" "$keys" | median
