// The watch page's costs in Debian's headless Chromium: the time to the
// first picture (cold cache), the bytes sent for it and how, the pictures
// shown a second while playing, and the CPU the browser (all its
// processes) spends watching.
//
//   node watch_bench.mjs URL SECONDS
import fs from "node:fs";
import puppeteer from "puppeteer-core";

const [url, seconds = "30"] = process.argv.slice(2);
const clockTicks = 100;  // USER_HZ on Linux
function cpuOfTree(root) {
  let total = 0;
  const children = new Map();
  for (const pid of fs.readdirSync("/proc").filter(n => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ppid = Number(fields[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({pid: Number(pid), ticks: Number(fields[11]) + Number(fields[12])});
    } catch { /* gone meanwhile */ }
  }
  const walk = pid => {
    for (const child of children.get(pid) || []) { total += child.ticks; walk(child.pid); }
  };
  walk(root);
  try {
    const stat = fs.readFileSync(`/proc/${root}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    total += Number(fields[11]) + Number(fields[12]);
  } catch { /* ended */ }
  return total;
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--mute-audio", "--window-size=1100,1000"],
  defaultViewport: {width: 1100, height: 1000},
});
const page = await browser.newPage();
const client = await page.createCDPSession();
await client.send("Network.enable");
await client.send("Network.setCacheDisabled", {cacheDisabled: true});
const sent = new Map();
client.on("Network.responseReceived", e => sent.set(e.requestId, {url: e.response.url,
  encoding: (e.response.headers["content-encoding"] || e.response.headers["Content-Encoding"] || "identity")}));
client.on("Network.loadingFinished", e => { if (sent.has(e.requestId)) sent.get(e.requestId).bytes = e.encodedDataLength; });

const started = Date.now();
await page.goto(url, {waitUntil: "load"});
await page.waitForFunction(() => window.Module && window.Module.kpShown, {timeout: 60000, polling: 10});
const firstPicture = await page.evaluate(() => window.Module.kpShown);
const wall = Date.now() - started;
let total = 0;
for (const r of sent.values()) {
  total += r.bytes || 0;
  console.log(`sent ${String(r.bytes).padStart(9)} B  ${r.encoding.padEnd(8)} ${new URL(r.url).pathname}`);
}
console.log(`sent in all: ${(total / 1e6).toFixed(2)} MB`);
console.log(`first picture: ${firstPicture.toFixed(0)} ms after navigation start (${wall} ms wall)`);

await page.click("#play");
await new Promise(r => setTimeout(r, 2000));
const pid = browser.process().pid;
const before = {cpu: cpuOfTree(pid), shown: await page.evaluate(() => window.Module.kpPresented), at: Date.now()};
await page.evaluate(() => { window.kpFrames = 0; const f = () => { window.kpFrames++; requestAnimationFrame(f); }; requestAnimationFrame(f); });
await new Promise(r => setTimeout(r, Number(seconds) * 1000));
const after = {cpu: cpuOfTree(pid), shown: await page.evaluate(() => window.Module.kpPresented), at: Date.now()};
const frames = await page.evaluate(() => window.kpFrames);
const span = (after.at - before.at) / 1000;
const state = await page.evaluate(() => window.kelpmoorState());
console.log(`pictures shown: ${((after.shown - before.shown) / span).toFixed(1)} a second; page frames ${(frames / span).toFixed(1)} a second`);
console.log(`browser CPU while watching: ${(100 * (after.cpu - before.cpu) / clockTicks / span).toFixed(1)} % of a core (all processes), at tick ${state.ticks}`);
await browser.close();
