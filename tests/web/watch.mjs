// The watch page in headless Chromium (Debian's), driven by puppeteer-core.
//
//   node watch.mjs BASE CASES.json OUT_DIR
//
// CASES.json: {"games": [{id, name, hash, ticks, score, level, pictures: [{ticks, file}]}],
//              "damaged": {id, reason, bytes (path)}}
// Each game's /watch/ID is played eight times as fast to its end, which
// must be the verifier's end (hash, ticks, score, level); the end card must
// show the row's score and lead back to the row. Pictures are taken of the
// canvas at the ticks asked, for the caller to compare with the sim's. A
// damaged replay served in place of a good one must show the game's own
// message. Prints one line per check and "N passed, N failed" last.
import fs from "node:fs";
import path from "node:path";
import {check, finish, launch} from "./browser.mjs";

const [base, casesFile, outDir] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(casesFile, "utf8"));

const browser = await launch(["--autoplay-policy=no-user-gesture-required"]);

async function open(url) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", e => errors.push(e.message));
  page.on("console", m => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(url, {waitUntil: "load"});
  return {page, errors};
}

const state = page => page.evaluate(() => window.kelpmoorState ? window.kelpmoorState() : null);

async function canvasPng(page, file) {
  const data = await page.evaluate(() => document.getElementById("canvas").toDataURL("image/png"));
  fs.writeFileSync(path.join(outDir, file), Buffer.from(data.split(",")[1], "base64"));
  const canvas = await page.$("#canvas");
  await canvas.screenshot({path: path.join(outDir, "scaled-" + file)});
}

try {
  for (const game of cases.games) {
    const label = `${game.name} (/watch/${game.id})`;
    const {page, errors} = await open(`${base}/watch/${game.id}`);
    await page.waitForFunction(() => window.kelpmoorState && window.kelpmoorState() !== null, {timeout: 30000});
    for (const picture of game.pictures || []) {
      await page.evaluate(t => window.kelpmoorHoldAt(t), picture.ticks);
      await page.waitForFunction(() => window.kelpmoorState().held, {timeout: 60000, polling: 50});
      const s = await state(page);
      check(`${label}: held at tick ${picture.ticks}`, s.ticks === picture.ticks, `at ${s.ticks}`);
      // The picture reaches the canvas with the frame after the hold.
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
      await canvasPng(page, picture.file);
    }
    // The first picture waits for Play.
    const first = await state(page);
    check(`${label}: waits at its first picture`, first.held && first.ticks === (game.pictures && game.pictures.length ?
          game.pictures[game.pictures.length - 1].ticks : 1), JSON.stringify({held: first.held, ticks: first.ticks}));
    await page.click("#play");
    await page.click("#fast");
    await page.waitForFunction(() => {
      const s = window.kelpmoorState();
      return s && (s.phase === "over" || s.phase === "failed");
    }, {timeout: 240000, polling: 250});
    const end = await state(page);
    check(`${label}: played to its end`, end.phase === "over", end.phase);
    check(`${label}: end hash is the verifier's`, end.hash === game.hash, `${end.hash}, not ${game.hash}`);
    check(`${label}: ticks, score and level are the verifier's`,
          end.ticks === game.ticks && end.Score === game.score && end.Level === game.level,
          JSON.stringify({ticks: end.ticks, Score: end.Score, Level: end.Level}));
    const card = await page.evaluate(() => {
      const c = document.getElementById("endcard");
      return {hidden: c.hidden, score: document.getElementById("endcard-score").textContent,
              back: c.querySelector("a").getAttribute("href"), wanted: document.getElementById("watch").dataset.back};
    });
    check(`${label}: end card shows the row's score`, !card.hidden && card.score === String(game.score),
          JSON.stringify(card));
    check(`${label}: end card leads back to the row`, card.back === card.wanted && card.back.includes("#"),
          card.back);
    check(`${label}: no errors on the page`, errors.length === 0, errors.join(" | "));
    await page.close();
  }

  if (cases.damaged) {
    const d = cases.damaged;
    const page = await browser.newPage();
    await page.setRequestInterception(true);
    const bytes = fs.readFileSync(d.bytes);
    page.on("request", request => {
      if (new URL(request.url()).pathname === `/replays/${d.id}`)
        request.respond({status: 200, contentType: "application/octet-stream", body: bytes});
      else
        request.continue();
    });
    await page.goto(`${base}/watch/${d.id}`, {waitUntil: "load"});
    await page.waitForFunction(() => !document.getElementById("message").hidden, {timeout: 30000});
    const text = await page.evaluate(() => document.getElementById("message").textContent);
    const wanted = `Cannot play the replay /replays/${d.id}: ${d.reason}`;
    check("a damaged replay shows the game's message", text === wanted, `"${text}", not "${wanted}"`);
    const disabled = await page.evaluate(() => document.getElementById("pause").disabled);
    check("a damaged replay leaves no control to press", disabled);
    await page.close();
  }

  // Without WebAssembly the page says so instead of failing silently.
  {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(`${base}/watch/${cases.games[0].id}`, {waitUntil: "load"});
    const text = await page.evaluate(() => document.getElementById("message").hidden ? "" :
                                           document.getElementById("message").textContent);
    check("a browser without WebAssembly is told so", text.includes("WebAssembly"), text);
    await page.close();
  }
} catch (e) {
  check("the browser run", false, e.stack || String(e));
}
await finish(browser);
