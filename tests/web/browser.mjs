// What the browser tests share: Debian's headless Chromium launched through
// puppeteer-core (no browser download), and checks printed one a line with
// the count last ("N passed, N failed").
import puppeteer from "puppeteer-core";

export function launch(extraArgs = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--mute-audio", "--window-size=1100,1000", ...extraArgs],
    defaultViewport: {width: 1100, height: 1000},
  });
}

let passed = 0, failed = 0;
export function check(what, ok, detail) {
  if (ok) passed++; else failed++;
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${ok || detail === undefined ? "" : ": " + detail}`);
}

// Closes the browser, prints the count and ends the process with it.
export async function finish(browser) {
  await browser.close();
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
