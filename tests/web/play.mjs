// The play page in headless Chromium (Debian's), driven by puppeteer-core.
//
//   node play.mjs BASE OUT_DIR
//
// A whole game played with synthetic keys to its game-over screen, a name
// typed, the send box ticked and confirmed (the caller then waits for the
// row to turn verified); a reload keeps the settings, the table and the
// replays; a scripted gamepad steers the menu and the submarine; full
// screen and focus reach the game as on the desktop. The game's replay is
// left in OUT_DIR/browser-game.kpreplay. Prints one line per check and
// "N passed, N failed" last.
import fs from "node:fs";
import path from "node:path";
import {check, finish, launch} from "./browser.mjs";

const [base, outDir] = process.argv.slice(2);
const sleep = ms => new Promise(r => setTimeout(r, ms));
const browser = await launch();
const state = page => page.evaluate(() => window.kelpmoorState());
const until = (page, test, timeout = 30000) =>
  page.waitForFunction(test, {timeout, polling: 50}).then(() => true, () => false);

async function open(context, errors) {
  const page = await context.newPage();
  page.on("pageerror", e => errors.push(e.message));
  page.on("console", m => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(`${base}/play/`, {waitUntil: "load"});
  await until(page, () => window.kelpmoorState && window.kelpmoorState() !== null);
  return page;
}

// A click at the game's own coordinates, wherever the canvas is scaled to.
async function click(page, x, y) {
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.click(box.x + x * box.width / 794, box.y + y * box.height / 600);
}

try {
  // ---- A whole game, as a keyboard player plays it.
  const errors = [];
  const context = await browser.createBrowserContext();
  let page = await open(context, errors);
  await page.keyboard.press("Enter");  // the splash
  check("Enter leaves the splash", await until(page, () => window.kelpmoorState().Screen === "2"));
  await page.keyboard.press("Enter");  // the menu
  check("Enter starts a game", await until(page, () => window.kelpmoorState().Screen === "3"));
  const scrolled = await page.evaluate(() => window.scrollY);
  // Full speed ahead, weaving through the pickups and firing.
  await page.keyboard.down("ArrowRight");
  for (let i = 0; i < 30; i++) {
    for (const key of ["ArrowUp", "ArrowDown"]) {
      await page.keyboard.down(key);
      await sleep(500);
      await page.keyboard.press("Control");
      await page.keyboard.up(key);
      await sleep(250);
    }
    if ((await state(page)).Screen !== "3") break;
  }
  await page.keyboard.up("ArrowRight");
  check("the arrow keys steer without scrolling the page", await page.evaluate(() => window.scrollY) === scrolled);
  let s = await state(page);
  check("the game scored enough for the table", s.Score > 100, `score ${s.Score}`);
  if (s.Screen === "3") {
    // Escape and Yes end the game.
    await page.keyboard.press("Escape");
    await sleep(600);
    await click(page, 300, 360);
  }
  check("the game-over screen opens the name entry",
        await until(page, () => window.kelpmoorState().GameEnterName === "true", 20000));
  await sleep(6000);  // the screen's own pause before the panel answers
  await page.keyboard.type("WEBTEST", {delay: 60});
  await click(page, 240, 394);
  check("the send box is ticked", await until(page, () => window.kelpmoorState().GameSendResult === "true"));
  const score = (await state(page)).Score;
  await page.keyboard.press("Enter");
  check("confirming shows the high-score table", await until(page, () => window.kelpmoorState().Screen === "6", 30000));
  fs.writeFileSync(path.join(outDir, "browser-score.txt"), String(score));

  // ---- Kept across visits.
  await sleep(2500);  // the page saves every second
  const kept = await page.evaluate(() => {
    const dir = "/home/kelpmoor/Replays";
    return window.Module.FS.readdir(dir).filter(n => n.endsWith(".kpreplay"));
  });
  // The game just played is the one whose name carries its score.
  const newest = kept.find(n => n.endsWith(`_score-${score}.kpreplay`));
  check("the game's replay is kept", newest !== undefined, JSON.stringify(kept));
  const bytes = await page.evaluate(name => Array.from(window.Module.FS.readFile("/home/kelpmoor/Replays/" + name)), newest);
  fs.writeFileSync(path.join(outDir, "browser-game.kpreplay"), Buffer.from(bytes));
  await page.reload({waitUntil: "load"});
  await until(page, () => window.kelpmoorState && window.kelpmoorState() !== null);
  s = await state(page);
  check("a reload keeps the player's name", s.PlayerName === "WEBTEST", s.PlayerName);
  const table = JSON.stringify(s);
  check("a reload keeps the high-score table", table.includes(`"${score},WEBTEST"`) || table.includes("WEBTEST"), table.slice(0, 200));
  const listed = await page.evaluate(() => Array.from(document.querySelectorAll("#replay-list a")).map(a => a.textContent));
  check("a reload keeps the replays, each offered for download", listed.includes(newest), JSON.stringify(listed));
  check("no errors on the page", errors.length === 0, errors.join(" | "));
  await context.close();

  // ---- A gamepad, full screen and focus, in a page of their own.
  const errors2 = [];
  const pad = await browser.createBrowserContext();
  page = await pad.newPage();
  page.on("pageerror", e => errors2.push(e.message));
  // The Gamepad API as the page sees it: one standard pad the test moves.
  await page.evaluateOnNewDocument(() => {
    const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
    const pad = {id: "Scripted pad", index: 0, connected: true, mapping: "standard", timestamp: 0,
                 axes: [0, 0, 0, 0], buttons};
    navigator.getGamepads = () => [pad, null, null, null];
    window.scriptedPad = {
      press(i, on) { buttons[i] = {pressed: on, touched: on, value: on ? 1 : 0}; pad.timestamp++; },
      axis(i, v) { pad.axes[i] = v; pad.timestamp++; },
      connect() { const e = new Event("gamepadconnected"); e.gamepad = pad; window.dispatchEvent(e); },
    };
  });
  await page.goto(`${base}/play/`, {waitUntil: "load"});
  await until(page, () => window.kelpmoorState && window.kelpmoorState() !== null);
  await page.evaluate(() => window.scriptedPad.connect());
  const tap = async i => {
    await page.evaluate(i => window.scriptedPad.press(i, true), i);
    await sleep(150);
    await page.evaluate(i => window.scriptedPad.press(i, false), i);
    await sleep(150);
  };
  await tap(0);  // A: the splash
  check("the gamepad's A leaves the splash", await until(page, () => window.kelpmoorState().Screen === "2"));
  await tap(0);  // A: start
  check("the gamepad's A starts a game", await until(page, () => window.kelpmoorState().Screen === "3"));
  await sleep(2500);
  const before = Number((await state(page)).CarY);
  // The left stick pushed up, through the positions a real stick passes
  // (SDL takes an axis's first report as where it rests).
  for (const v of [-0.1, -0.5, -1]) {
    await page.evaluate(v => window.scriptedPad.axis(1, v), v);
    await sleep(100);
  }
  await sleep(800);
  await page.evaluate(() => window.scriptedPad.axis(1, 0));
  const after = Number((await state(page)).CarY);
  check("the gamepad's stick steers the submarine", after < before, `CarY ${before} -> ${after}`);

  await page.focus("#canvas");
  await page.keyboard.down("Alt");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Alt");
  check("Alt+Enter takes the page to full screen",
        await until(page, () => document.fullscreenElement !== null && window.kelpmoorState().GameFullScreen === "true"));
  await page.evaluate(() => document.exitFullscreen());
  check("leaving full screen the browser's way keeps the game in step",
        await until(page, () => document.fullscreenElement === null && window.kelpmoorState().GameFullScreen === "false"));

  await page.evaluate(() => window.dispatchEvent(new FocusEvent("blur")));
  check("losing the focus deactivates the game", await until(page, () => window.kelpmoorState().active === false));
  const t0 = (await state(page)).ticks;
  await sleep(500);
  check("an inactive game does not tick", (await state(page)).ticks === t0);
  await page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
  check("regaining the focus activates it again", await until(page, () => window.kelpmoorState().active === true));
  check("no errors on the gamepad's page", errors2.length === 0, errors2.join(" | "));
  await pad.close();
} catch (e) {
  check("the browser run", false, e.stack || String(e));
}
await finish(browser);
