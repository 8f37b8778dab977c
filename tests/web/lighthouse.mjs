// Lighthouse on a watch page, in Debian's headless Chromium: accessibility
// and best practices must be perfect, performance 0.9 or more (desktop).
//
//   node lighthouse.mjs URL REPORT.json
import fs from "node:fs";
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import puppeteer from "puppeteer-core";

const [url, report] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--mute-audio"],
});
let failed = 0, passed = 0;
try {
  const page = await browser.newPage();
  const config = {...desktopConfig, settings: {...desktopConfig.settings,
    onlyCategories: ["performance", "accessibility", "best-practices"]}};
  const result = await lighthouse(url, {output: "json", logLevel: "error"}, config, page);
  fs.writeFileSync(report, result.report);
  const wanted = {"performance": 0.9, "accessibility": 1, "best-practices": 1};
  for (const [name, least] of Object.entries(wanted)) {
    const category = result.lhr.categories[name];
    const ok = category.score !== null && category.score >= least;
    ok ? passed++ : failed++;
    console.log(`${ok ? "ok  " : "FAIL"} Lighthouse ${name}: ${category.score} (at least ${least})`);
    if (!ok) {
      for (const ref of category.auditRefs) {
        const audit = result.lhr.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1)
          console.log(`       ${audit.id}: ${audit.score} ${audit.displayValue || ""} ${audit.title}`);
      }
    }
  }
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
