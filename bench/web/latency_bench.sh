#!/usr/bin/env bash
# The time from a key to the picture that shows it, in the desktop game (in
# Xvfb, keys sent through XTEST, timed on the system's monotonic clock from
# the send to the game's note of the picture after it) and on the play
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
# Keys the menus take without leaving them (the pointer's arrows), sent
# through XTEST with the time each left, on the clock the game logs with.
python3 - "$keys" "$work/sent" <<'PY'
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6"); xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
dpy = x11.XOpenDisplay(None)
down = x11.XKeysymToKeycode(dpy, 0xff54)  # XK_Down
with open(sys.argv[2], "w") as out:
    for _ in range(int(sys.argv[1])):
        out.write("%.3f\n" % (time.monotonic() * 1000))
        xtst.XTestFakeKeyEvent(dpy, down, 1, 0); x11.XFlush(dpy)
        xtst.XTestFakeKeyEvent(dpy, down, 0, 0); x11.XFlush(dpy)
        time.sleep(0.15)
PY
sleep 0.5
sed -n 's/.*picture after a key at \([0-9.]*\) ms.*/\1/p' "$work/game.log" >"$work/shown"
# Each key against the first picture shown after it.
python3 - "$work/sent" "$work/shown" <<'PY' | median
import sys
sent = [float(l) for l in open(sys.argv[1])]
shown = [float(l) for l in open(sys.argv[2])]
for t in sent:
    after = [s for s in shown if s >= t]
    if after: print("%.1f" % (after[0] - t))
PY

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
// And how many pictures a second the page shows while the game runs.
await page.keyboard.press("Enter");
await new Promise(r => setTimeout(r, 2000));
const before = await page.evaluate(() => window.Module.kpPresented);
await new Promise(r => setTimeout(r, 5000));
const after = await page.evaluate(() => window.Module.kpPresented);
console.error(`play page while playing: ${((after - before) / 5).toFixed(1)} pictures a second`);
await browser.close();
JS
ln -s "$here/build/web-test-node/node_modules" "$work/node/node_modules"
node "$work/node/latency.mjs" "http://127.0.0.1:$port/play/" "$keys" | median
